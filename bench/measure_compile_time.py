#!/usr/bin/env python3
"""What 100 tests cost to compile: written with the runner's checks, and the same tests written
with GoogleTest, side by side.

Generates both files (the same eleven kinds of test, about nine of each, with the same values;
a table is a test of three rows, a value-parameterised suite for GoogleTest), then
compiles each to an object file with g++ -O0 -std=c++20, whole (preprocessing, parsing,
instantiation, code generation), alternating the two so that load from other processes falls on
both alike. Prints the median and the fastest of each, in wall time and in the compiler's
processor time (steadier on a shared machine), and the ratios of the medians; with
--profile also the number of headers each file includes (g++ -H) and the phases g++ spends the
most time in (-ftime-report).

    bench/measure_compile_time.py [--runs N] [--compiler g++] [--keep DIR] [--profile]
                                  [--without-tables] [--decomposed]

Run from anywhere; the runner's headers are taken from this source tree, GoogleTest's from the
system (libgtest-dev).
"""

import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OURS_INCLUDES = [os.path.join(ROOT, "runner/include"), os.path.join(ROOT, "src/debugrepr/include")]

PRELUDE = """#include <map>
#include <stdexcept>
#include <string>
#include <vector>
"""

# One test of each kind, as a pair (ours, GoogleTest's); {i} is the test's number, which also
# varies the values so that no two tests are the same.
KINDS = [
    ("integers",
     "    const int value = {i} * 2;\n"
     "    runner::check_eq(value, {i} + {i});\n"
     "    runner::check_ne(value, -1);\n",
     "    const int value = {i} * 2;\n"
     "    ASSERT_EQ(value, {i} + {i});\n"
     "    ASSERT_NE(value, -1);\n"),
    ("texts",
     "    const std::string name = \"name{i}\";\n"
     "    runner::check_eq(name, std::string(\"name\") + \"{i}\");\n"
     "    runner::expect_ne(name, \"other\");\n",
     "    const std::string name = \"name{i}\";\n"
     "    ASSERT_EQ(name, std::string(\"name\") + \"{i}\");\n"
     "    EXPECT_NE(name, \"other\");\n"),
    ("sequences",
     "    const std::vector<int> values{{{i}, {i} + 1, {i} + 2}};\n"
     "    runner::check_eq(values, std::vector<int>{{{i}, {i} + 1, {i} + 2}});\n"
     "    runner::expect_eq(values.size(), 3u);\n",
     "    const std::vector<int> values{{{i}, {i} + 1, {i} + 2}};\n"
     "    ASSERT_EQ(values, (std::vector<int>{{{i}, {i} + 1, {i} + 2}}));\n"
     "    EXPECT_EQ(values.size(), 3u);\n"),
    ("ordering",
     "    const long low = {i}, high = {i} + 10;\n"
     "    runner::check_lt(low, high);\n"
     "    runner::check_le(low, low);\n"
     "    runner::expect_gt(high, low);\n"
     "    runner::expect_ge(high, high);\n",
     "    const long low = {i}, high = {i} + 10;\n"
     "    ASSERT_LT(low, high);\n"
     "    ASSERT_LE(low, low);\n"
     "    EXPECT_GT(high, low);\n"
     "    EXPECT_GE(high, high);\n"),
    ("floating_point",
     "    const double third = {i}.0 / 3.0;\n"
     "    runner::expect_near(third * 3.0, {i}.0, 1e-9);\n"
     "    runner::check_near_ulps(third * 3.0, {i}.0);\n",
     "    const double third = {i}.0 / 3.0;\n"
     "    EXPECT_NEAR(third * 3.0, {i}.0, 1e-9);\n"
     "    ASSERT_DOUBLE_EQ(third * 3.0, {i}.0);\n"),
    ("throws",
     "    const std::vector<int> values({i} % 7 + 1, {i});\n"
     "    runner::check_throws<std::out_of_range>([&] {{ (void)values.at(100); }});\n"
     "    runner::expect_no_throw([&] {{ (void)values.at(0); }});\n",
     "    const std::vector<int> values({i} % 7 + 1, {i});\n"
     "    ASSERT_THROW((void)values.at(100), std::out_of_range);\n"
     "    EXPECT_NO_THROW((void)values.at(0));\n"),
    ("conditions",
     "    const std::vector<int> values({i} % 5 + 1, {i});\n"
     "    RUNNER_CHECK(!values.empty());\n"
     "    RUNNER_EXPECT(values.front() == {i});\n",
     "    const std::vector<int> values({i} % 5 + 1, {i});\n"
     "    ASSERT_TRUE(!values.empty());\n"
     "    EXPECT_TRUE(values.front() == {i});\n"),
    ("rows",
     "    const std::vector<std::string> rows{{\"a\", \"bb\", \"ccc\"}};\n"
     "    for (std::size_t row = 0; row < rows.size(); ++row) {{\n"
     "        runner::context note(\"row \", row, \": \", rows[row]);\n"
     "        runner::expect_eq(rows[row].size(), row + 1);\n"
     "    }}\n",
     "    const std::vector<std::string> rows{{\"a\", \"bb\", \"ccc\"}};\n"
     "    for (std::size_t row = 0; row < rows.size(); ++row) {{\n"
     "        SCOPED_TRACE(\"row \" + std::to_string(row) + \": \" + rows[row]);\n"
     "        EXPECT_EQ(rows[row].size(), row + 1);\n"
     "    }}\n"),
    ("maps",
     "    const std::map<std::string, int> counts{{{{\"a\", {i}}}, {{\"b\", 1}}}};\n"
     "    runner::expect_eq(counts, std::map<std::string, int>{{{{\"a\", {i}}}, {{\"b\", 1}}}});\n"
     "    runner::check_eq(counts.at(\"b\"), 1);\n",
     "    const std::map<std::string, int> counts{{{{\"a\", {i}}}, {{\"b\", 1}}}};\n"
     "    EXPECT_EQ(counts, (std::map<std::string, int>{{{{\"a\", {i}}}, {{\"b\", 1}}}}));\n"
     "    ASSERT_EQ(counts.at(\"b\"), 1);\n"),
    ("table",
     "constexpr Row rows_{i}[] = {{{{\"a\", {i}, {i} + 1}}, {{\"b\", 2, 3}}, {{\"c\", -{i}, 1 - {i}}}}};\n"
     "RUNNER_TABLE_TEST(table_{i}, rows_{i}, row) {{\n"
     "    runner::check_eq(row.value + 1, row.next);\n",
     "class Table{i} : public ::testing::TestWithParam<Row> {{}};\n"
     "INSTANTIATE_TEST_SUITE_P(Rows, Table{i}, ::testing::Values(Row{{\"a\", {i}, {i} + 1}},\n"
     "                         Row{{\"b\", 2, 3}}, Row{{\"c\", -{i}, 1 - {i}}}));\n"
     "TEST_P(Table{i}, table_{i}) {{\n"
     "    const Row& row = GetParam();\n"
     "    ASSERT_EQ(row.value + 1, row.next);\n"),
    ("mixed",
     "    const std::string word(static_cast<std::size_t>({i} % 9 + 1), 'x');\n"
     "    runner::expect_lt(word.size(), 10u);\n"
     "    runner::check_eq(word.front(), 'x');\n"
     "    RUNNER_EXPECT(word.find('y') == std::string::npos);\n",
     "    const std::string word(static_cast<std::size_t>({i} % 9 + 1), 'x');\n"
     "    EXPECT_LT(word.size(), 10u);\n"
     "    ASSERT_EQ(word.front(), 'x');\n"
     "    EXPECT_TRUE(word.find('y') == std::string::npos);\n"),
]


# The same tests written with decomposed conditions and matchers (RUNNER_CHECK(a == b),
# check_that), against GoogleTest's comparisons and gMock's matchers (EXPECT_THAT).
DECOMPOSED_KINDS = [
    ("integers",
     "    const int value = {i} * 2;\n"
     "    RUNNER_CHECK(value == {i} + {i});\n"
     "    RUNNER_CHECK(value != -1);\n",
     "    const int value = {i} * 2;\n"
     "    ASSERT_EQ(value, {i} + {i});\n"
     "    ASSERT_NE(value, -1);\n"),
    ("texts",
     "    const std::string name = \"name{i}\";\n"
     "    RUNNER_CHECK(name == std::string(\"name\") + \"{i}\");\n"
     "    runner::expect_that(name, runner::starts_with(\"name\"));\n",
     "    const std::string name = \"name{i}\";\n"
     "    ASSERT_EQ(name, std::string(\"name\") + \"{i}\");\n"
     "    EXPECT_THAT(name, ::testing::StartsWith(\"name\"));\n"),
    ("sequences",
     "    const std::vector<int> values{{{i}, {i} + 1, {i} + 2}};\n"
     "    runner::check_that(values, runner::elements_are({i}, {i} + 1, runner::gt({i})));\n"
     "    RUNNER_EXPECT(values.size() == 3u);\n",
     "    const std::vector<int> values{{{i}, {i} + 1, {i} + 2}};\n"
     "    ASSERT_THAT(values, ::testing::ElementsAre({i}, {i} + 1, ::testing::Gt({i})));\n"
     "    EXPECT_EQ(values.size(), 3u);\n"),
    ("ordering",
     "    const long low = {i}, high = {i} + 10;\n"
     "    RUNNER_CHECK(low < high);\n"
     "    RUNNER_CHECK(low <= low);\n"
     "    RUNNER_EXPECT(high > low);\n"
     "    runner::expect_that(high, runner::all_of(runner::ge(high), runner::lt(high + 1)));\n",
     "    const long low = {i}, high = {i} + 10;\n"
     "    ASSERT_LT(low, high);\n"
     "    ASSERT_LE(low, low);\n"
     "    EXPECT_GT(high, low);\n"
     "    EXPECT_THAT(high, ::testing::AllOf(::testing::Ge(high), ::testing::Lt(high + 1)));\n"),
    ("floating_point",
     "    const double third = {i}.0 / 3.0;\n"
     "    runner::expect_that(third * 3.0, runner::near({i}.0, 1e-9));\n"
     "    runner::check_that(third * 3.0, runner::near_relative({i}.0, 1e-12));\n",
     "    const double third = {i}.0 / 3.0;\n"
     "    EXPECT_THAT(third * 3.0, ::testing::DoubleNear({i}.0, 1e-9));\n"
     "    ASSERT_THAT(third * 3.0, ::testing::DoubleNear({i}.0, 1e-12 * {i}.0));\n"),
    ("unordered",
     "    const std::vector<int> values{{{i} + 2, {i}, {i} + 1}};\n"
     "    runner::check_that(values, runner::unordered_elements_are({i}, {i} + 1, {i} + 2));\n"
     "    runner::expect_that(values, runner::each(runner::ge({i})));\n",
     "    const std::vector<int> values{{{i} + 2, {i}, {i} + 1}};\n"
     "    ASSERT_THAT(values, ::testing::UnorderedElementsAre({i}, {i} + 1, {i} + 2));\n"
     "    EXPECT_THAT(values, ::testing::Each(::testing::Ge({i})));\n"),
    ("conditions",
     "    const std::vector<int> values({i} % 5 + 1, {i});\n"
     "    RUNNER_CHECK(!values.empty());\n"
     "    RUNNER_EXPECT(values.front() == {i});\n",
     "    const std::vector<int> values({i} % 5 + 1, {i});\n"
     "    ASSERT_TRUE(!values.empty());\n"
     "    EXPECT_EQ(values.front(), {i});\n"),
    ("rows",
     "    const std::vector<std::string> rows{{\"a\", \"bb\", \"ccc\"}};\n"
     "    runner::check_that(rows, runner::elements_are(runner::has_size(1u), \"bb\",\n"
     "                                                   runner::contains(\"cc\")));\n"
     "    runner::expect_that(rows, runner::contains(runner::ends_with(\"b\")));\n",
     "    const std::vector<std::string> rows{{\"a\", \"bb\", \"ccc\"}};\n"
     "    ASSERT_THAT(rows, ::testing::ElementsAre(::testing::SizeIs(1u), \"bb\",\n"
     "                                             ::testing::HasSubstr(\"cc\")));\n"
     "    EXPECT_THAT(rows, ::testing::Contains(::testing::EndsWith(\"b\")));\n"),
    ("maps",
     "    const std::map<std::string, int> counts{{{{\"a\", {i}}}, {{\"b\", 1}}}};\n"
     "    runner::expect_that(counts, runner::contains(runner::pair(\"a\", {i})));\n"
     "    RUNNER_CHECK(counts.at(\"b\") == 1);\n",
     "    const std::map<std::string, int> counts{{{{\"a\", {i}}}, {{\"b\", 1}}}};\n"
     "    EXPECT_THAT(counts, ::testing::Contains(::testing::Pair(\"a\", {i})));\n"
     "    ASSERT_EQ(counts.at(\"b\"), 1);\n"),
    ("mixed",
     "    const std::string word(static_cast<std::size_t>({i} % 9 + 1), 'x');\n"
     "    RUNNER_EXPECT(word.size() < 10u);\n"
     "    runner::check_that(word, runner::not_(runner::contains(\"y\")));\n"
     "    runner::expect_that(word, runner::matches_regex(\"x+\"));\n",
     "    const std::string word(static_cast<std::size_t>({i} % 9 + 1), 'x');\n"
     "    EXPECT_LT(word.size(), 10u);\n"
     "    ASSERT_THAT(word, ::testing::Not(::testing::HasSubstr(\"y\")));\n"
     "    EXPECT_THAT(word, ::testing::MatchesRegex(\"x+\"));\n"),
]


ROW = """
struct Row {
    const char* name;
    int value;
    int next;
};
"""


def generate(kinds, count=100, gmock=False):
    ours = [PRELUDE, "\n#include <mirrel/runner/register.hpp>\n#include <mirrel/runner/table.hpp>\n",
            "\nnamespace {\n", ROW]
    gtest = [PRELUDE, "\n#include <gmock/gmock.h>\n" if gmock else "",
             "\n#include <gtest/gtest.h>\n\nnamespace {\n", ROW]
    for i in range(count):
        kind, our_body, their_body = kinds[i % len(kinds)]
        name = f"{kind}_{i}"
        if kind == "table":  # the declarations come with the body
            ours.append(f"\n{our_body.format(i=i)}}}\n")
            gtest.append(f"\n{their_body.format(i=i)}}}\n")
            continue
        ours.append(f"\nRUNNER_TEST({name}) {{\n{our_body.format(i=i)}}}\n")
        gtest.append(f"\nTEST(Generated, {name}) {{\n{their_body.format(i=i)}}}\n")
    ours.append("\n}  // namespace\n")
    gtest.append("\n}  // namespace\n")
    return "".join(ours), "".join(gtest)


def compile_command(compiler, source, output, extra=()):
    includes = [f"-I{path}" for path in OURS_INCLUDES] if source.endswith("ours.cpp") else []
    return [compiler, "-std=c++20", "-O0", "-Wall", "-Wextra", "-Werror", *includes, *extra,
            "-c", source, "-o", output]


def timed(command):
    """The command's wall time and its processor time (user + system, the compiler's own)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def profile(compiler, source, work):
    output = os.path.join(work, "profile.o")
    headers = subprocess.run(compile_command(compiler, source, output, ["-H"]),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    included = [line for line in headers.splitlines() if re.match(r"^\.+ ", line)]
    unique = {line.split(" ", 1)[1] for line in included}
    report = subprocess.run(compile_command(compiler, source, output, ["-ftime-report"]),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    # " phase parsing   :   0.80 ( 46%)   0.47 ( 77%)   3.28 ( 54%)   122M ( 57%)": user, system,
    # wall; the phases add up to the whole, the finer items below them overlap.
    phases = []
    for line in report.splitlines():
        match = re.match(r"^ (phase [^:]+?|template instantiation)\s*:\s*(\d+\.\d+) \(.*?\)"
                         r"\s*(\d+\.\d+) \(", line)
        if match:
            phases.append((float(match.group(2)) + float(match.group(3)), match.group(1)))
    print(f"  {os.path.basename(source)}: {len(unique)} headers ({len(included)} inclusions);"
          " processor time by phase:")
    for seconds, phase in phases:
        if seconds >= 0.01:
            print(f"    {seconds:6.2f} s  {phase}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--compiler", default="g++")
    parser.add_argument("--keep", help="write the generated files here and keep them")
    parser.add_argument("--profile", action="store_true")
    parser.add_argument("--without-tables", action="store_true",
                        help="the checks alone: no table kind (ten kinds of ten tests)")
    parser.add_argument("--decomposed", action="store_true",
                        help="ten kinds of ten tests written with RUNNER_CHECK(a == b) and "
                             "matchers, against GoogleTest with gMock's matchers")
    options = parser.parse_args()
    kinds = [kind for kind in KINDS if not (options.without_tables and kind[0] == "table")]
    if options.decomposed:
        kinds = DECOMPOSED_KINDS

    work = options.keep or tempfile.mkdtemp(prefix="compile-time-")
    os.makedirs(work, exist_ok=True)
    sources = {"runner checks": os.path.join(work, "ours.cpp"),
               "GoogleTest": os.path.join(work, "gtest.cpp")}
    for path, text in zip(sources.values(), generate(kinds, gmock=options.decomposed)):
        with open(path, "w") as file:
            file.write(text)

    samples = {name: [] for name in sources}
    for _ in range(options.runs):
        for name, source in sources.items():
            samples[name].append(
                timed(compile_command(options.compiler, source, source[:-4] + ".o")))
    print(f"100 tests of {len(kinds)} kinds, {options.compiler} -O0 -std=c++20 -c,"
          f" {options.runs} runs alternating")
    print("                  wall: median  fastest   processor: median  fastest")
    for name, runs in samples.items():
        walls, cpus = [wall for wall, _ in runs], [cpu for _, cpu in runs]
        print(f"  {name:14} {statistics.median(walls):12.3f} s {min(walls):7.3f} s"
              f" {statistics.median(cpus):17.3f} s {min(cpus):7.3f} s")
    ours, theirs = samples.values()
    for what, index in (("wall", 0), ("processor", 1)):
        ratio = (statistics.median(run[index] for run in ours) /
                 statistics.median(run[index] for run in theirs))
        print(f"  ratio of medians, runner / GoogleTest ({what} time): {ratio:.2f}")
    if options.profile:
        for source in sources.values():
            profile(options.compiler, source, work)
    if not options.keep:
        for path in os.listdir(work):
            os.remove(os.path.join(work, path))
        os.rmdir(work)


if __name__ == "__main__":
    main()
