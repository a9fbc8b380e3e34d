// Tables as tests: each row its own test in listings, filters, shards, CTest discovery and
// reports, its failure naming the row and showing its values; two rows of one name refused.
// The table fixtures run as processes, and runner::TableTests looked at directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <mirrel/runner/table.hpp>

#include "support/child_process.hpp"
#include "support/text_lines.hpp"

namespace {

using child_process::Result;
using child_process::run_program;
using support::lines_of;

// The names in "test NAME ... RESULT" lines, in report order.
std::vector<std::string> reported_names(const std::string& report) {
    std::vector<std::string> names;
    // The name ends at the first blank, so this suits names without spaces. The closing "test
    // result: ok." line does not match, because no " ... " follows its second word.
    const std::regex line(R"(^test (\S+) \.\.\. )");
    for (const std::string& text : lines_of(report)) {
        std::smatch match;
        if (std::regex_search(text, match, line)) names.push_back(match[1]);
    }
    return names;
}

// The order matters: the listing is compared with this as it stands, and "zero, one, two, three,
// four" is table order, not alphabetical. The shard test sorts a copy.
const std::vector<std::string> fixture_tests{
    "halving/0",         "halving/1",        "halving/2",        "plain",
    "squares_area/zero", "squares_area/one", "squares_area/two", "squares_area/three",
    "squares_area/four",
};

TEST(RunnerTable, EachRowIsListedInTheTablesOrder) {
    const Result listed = run_program(TABLE_FIXTURE_PATH, {"--list"});
    // Stops here with the program's error output, rather than going on to compare a listing that
    // was never printed.
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    std::string expected;
    for (const std::string& name : fixture_tests) expected += name + ": test\n";
    // The total is written out by hand and has to change together with `fixture_tests`.
    EXPECT_EQ(listed.out, expected + "\n9 tests, 0 benchmarks\n");
}

TEST(RunnerTable, FiltersAndExactNamesSelectRows) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> run;
    };
    // A table's own name is not a test: `--exact squares_area` selects nothing, while the same
    // word as a substring filter takes all five rows. Selecting nothing still exits with 0.
    const Case cases[] = {
        {{"squares_area/"},
         {"squares_area/zero", "squares_area/one", "squares_area/two", "squares_area/three",
          "squares_area/four"}},
        {{"--exact", "squares_area/two"}, {"squares_area/two"}},
        {{"--exact", "squares_area"}, {}},
        {{"--skip", "squares_area", "--skip", "plain"}, {"halving/0", "halving/1", "halving/2"}},
    };
    for (const Case& c : cases) {
        // One thread, so that the report order can be compared with the expected lists without
        // sorting.
        std::vector<std::string> args{"--test-threads", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result run = run_program(TABLE_FIXTURE_PATH, args);
        SCOPED_TRACE(run.out);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(reported_names(run.out), c.run);
    }
}

TEST(RunnerTable, EveryRowRunsInExactlyOneShard) {
    std::vector<std::string> all;
    for (const char* index : {"0", "1", "2"}) {
        // The shard is chosen through the environment: three in total, with indices from 0 to 2.
        const Result shard =
            run_program(TABLE_FIXTURE_PATH, {"--test-threads", "1"},
                        {"TEST_TOTAL_SHARDS=3", std::string("TEST_SHARD_INDEX=") + index});
        EXPECT_EQ(shard.exit_status, 0) << shard.out << shard.err;
        const std::vector<std::string> names = reported_names(shard.out);
        // Duplicates are kept on purpose. A row run by two shards appears twice and one run by
        // none is missing, and either makes the final comparison fail.
        all.insert(all.end(), names.begin(), names.end());
    }
    std::vector<std::string> expected = fixture_tests;
    // The shards' names are joined shard by shard, which is not table order, so both sides are
    // sorted first.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(RunnerTable, CTestDiscoversEachRow) {
    // `-N` makes CTest list its tests without running them. The pattern is anchored and its dot
    // escaped, so that only the rows of this one table are listed.
    const Result listed = run_program(CTEST_COMMAND_PATH, {"-N", "--test-dir", TEST_BINARY_DIR,
                                                           "-R", "^table_fixture\\.squares_area/"});
    ASSERT_EQ(listed.exit_status, 0) << listed.out << listed.err;
    std::vector<std::string> found;
    // CTest pads the test numbers into a column, so there may be more than one blank before the
    // "#".
    const std::regex test_line(R"(Test +#\d+: (\S+))");
    for (const std::string& line : lines_of(listed.out)) {
        std::smatch match;
        if (std::regex_search(line, match, test_line)) found.push_back(match[1]);
    }
    // Compared unsorted: CTest has to keep the rows in table order.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "table_fixture.squares_area/zero", "table_fixture.squares_area/one",
                         "table_fixture.squares_area/two", "table_fixture.squares_area/three",
                         "table_fixture.squares_area/four"}))
        << listed.out;
}

// Rows 1 to 4 fail, row 0 passes: the report names the four, each failure shows its row.
TEST(RunnerTable, AFailingRowIsNamedAndShowsItsValues) {
    // Threads and child processes must give the same report, down to the context line with the
    // row's values.
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "in child processes" : "in threads");
        std::vector<std::string> env;
        if (isolated) env.push_back("MIRREL_TEST_ISOLATE=1");
        const Result run = run_program(TABLE_FAILURES_FIXTURE_PATH, {"--test-threads", "1"}, env);
        SCOPED_TRACE(run.out);
        // The status for a run with failed tests; the fixtures whose names are refused exit with
        // it as well.
        EXPECT_EQ(run.exit_status, 101);
        // One unbroken piece of the report, from the heading to the counts, so a fifth name or a
        // missing one in the list would break the match.
        EXPECT_NE(run.out.find("\nfailures:\n    absolute/1\n    absolute/2\n    absolute/3\n    "
                               "absolute/4\n\ntest result: FAILED. 1 passed; 4 failed;"),
                  std::string::npos);
        EXPECT_NE(run.out.find("test absolute/0 ... ok\n"), std::string::npos);
        EXPECT_NE(run.out.find("---- absolute/3 stdout ----\n"), std::string::npos);
        // Row 3 holds {-3, 3}: the failed comparison shows the two numbers, and the context line
        // repeats them as the row's fields.
        EXPECT_NE(run.out.find("assertion `left == right` failed\n  left: -3\n right: 3\n"
                               "context: row {-3, 3}\n"),
                  std::string::npos);
    }
}

TEST(RunnerTable, MachineReportsNameTheFailingRows) {
    // Set in addition to `-Z unstable-options` for both machine formats.
    const std::vector<std::string> unstable{"MIRREL_TEST_UNSTABLE=1"};
    const Result json = run_program(TABLE_FAILURES_FIXTURE_PATH,
                                    {"-Z", "unstable-options", "--format", "json"}, unstable);
    EXPECT_EQ(json.exit_status, 101);
    for (const char* row : {"1", "2", "3", "4"}) {
        // The text ends right after the event, so whatever fields follow in the object are left
        // open.
        EXPECT_NE(json.out.find(std::string(R"({ "type": "test", "name": "absolute/)") + row +
                                R"(", "event": "failed")"),
                  std::string::npos)
            << json.out;
    }
    const Result junit = run_program(TABLE_FAILURES_FIXTURE_PATH,
                                     {"-Z", "unstable-options", "--format", "junit"}, unstable);
    EXPECT_EQ(junit.exit_status, 101);
    EXPECT_NE(junit.out.find(R"(name="absolute/2")"), std::string::npos) << junit.out;
}

TEST(RunnerTable, TwoRowsOfOneNameAreRefused) {
    // Listing is refused just like running. The vectors are spelled out because a bare `{}` in the
    // list would have no type to deduce.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
        const Result run = run_program(TABLE_DUPLICATE_FIXTURE_PATH, args);
        EXPECT_EQ(run.exit_status, 101);
        // Nothing on standard output: the refusal comes before the first listed name or test
        // result.
        EXPECT_EQ(run.out, "");
        // Stops before the places of registration, which this test does not pin down.
        EXPECT_NE(run.err.find("error: the test name `twice/same` is registered 2 times: "),
                  std::string::npos)
            << run.err;
    }
}

// A name that would not stay on its line is refused before anything is listed or run, as a
// duplicate is: otherwise `--list --format terse` shows "bad/fake: test" and "evil" as two tests,
// and CTest's test for the phantom runs nothing and passes.
TEST(RunnerTable, RowsWhoseNamesBreakTheirLineAreRefused) {
    struct Refused {
        const char* shown;  // escaped, after "bad/"
        const char* fault;
    };
    // Doubled backslashes, because the message shows the character escaped and not raw. U+0085 is
    // a control character too, yet counts as a line break, so that fault takes precedence. Bytes
    // that are not UTF-8 appear as U+FFFD.
    const Refused refused[] = {
        {"fake: test\\nevil", "holds a line break"},
        {"carriage\\rreturn", "holds a line break"},
        {"vertical\\u{b}tab", "holds a line break"},
        {"form\\u{c}feed", "holds a line break"},
        {"next\\u{85}line", "holds a line break"},
        {"line\\u{2028}separator", "holds a line break"},
        {"paragraph\\u{2029}separator", "holds a line break"},
        {"tab\\there", "holds a control character"},
        {"nul\\0byte", "holds a control character"},
        {"escape\\u{1b}[31m", "holds a control character"},
        {"delete\\u{7f}", "holds a control character"},
        {"csi\\u{9b}", "holds a control character"},
        {"latin1 caf\uFFFD", "is not valid UTF-8"},
        {"cut \uFFFD", "is not valid UTF-8"},
    };
    std::vector<std::string> expected;
    for (const Refused& name : refused) {
        // LINE stands in for the row's place in the fixture, so editing that file does not break
        // this test.
        expected.push_back(std::string("error: the test name `bad/") + name.shown + "` " +
                           name.fault + ": unittests/fixtures/table_names_fixture.cpp:LINE");
    }
    std::sort(expected.begin(), expected.end());
    // Drops a leading "../" and the number, whichever way the compiler was given the path:
    // "../unittests/fixtures/table_names_fixture.cpp:12" becomes
    // "unittests/fixtures/table_names_fixture.cpp:LINE".
    const std::regex place(R"((\.\./)?(unittests/fixtures/table_names_fixture\.cpp:)[0-9]+$)");
    // The last set asks for the phantom "evil" by its exact name, and is refused like the others.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--list"},
          std::vector<std::string>{"--list", "--format", "terse"},
          std::vector<std::string>{"--exact", "evil"}}) {
        // `back()` on an empty vector is undefined, hence the separate label.
        const std::string label = args.empty() ? "(no arguments)" : args.back();
        const Result run = run_program(TABLE_BAD_NAMES_FIXTURE_PATH, args);
        EXPECT_EQ(run.exit_status, 101) << label;
        EXPECT_EQ(run.out, "") << label;
        std::vector<std::string> said;
        for (const std::string& line : lines_of(run.err)) {
            said.push_back(std::regex_replace(line, place, "$2LINE"));
        }
        std::sort(said.begin(), said.end());
        // The whole error output is compared: one run must report all the bad names, not stop at
        // the first, and say nothing else.
        EXPECT_EQ(said, expected) << label;
    }
}

TEST(RunnerTable, NamesWithSpacesSlashesAndUnicodeAreListedAndRun) {
    // The slashes, quote, backslash and leading dash after the table's name are ordinary
    // characters here; the listing prints them unescaped.
    const std::vector<std::string> names{
        "ordinary/with spaces",
        "ordinary/a/b/c",
        "ordinary/café ünïcode",
        "ordinary/日本語",
        "ordinary/👩‍💻 joined",
        "ordinary/quote \" and \\",
        "ordinary/-dash",
    };
    const Result list = run_program(TABLE_NAMES_FIXTURE_PATH, {"--list", "--format", "terse"});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(name + ": test");
    std::vector<std::string> listed = lines_of(list.out);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    // Equality of all lines also shows that the terse listing adds no closing count.
    EXPECT_EQ(listed, expected);

    const Result all = run_program(TABLE_NAMES_FIXTURE_PATH, {});
    EXPECT_EQ(all.exit_status, 0) << all.err;
    EXPECT_NE(all.out.find("test result: ok. 7 passed;"), std::string::npos) << all.out;
    // The name travels as a single argument, blanks included. One passed and six filtered out
    // account for the seven rows.
    const Result one = run_program(TABLE_NAMES_FIXTURE_PATH, {"--exact", "ordinary/with spaces"});
    EXPECT_NE(one.out.find("test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 6 "
                           "filtered out"),
              std::string::npos)
        << one.out;
}

// Rows as runner::TableTests makes them, for a registry of one's own.

struct Named {
    // May be empty or null; both then count as no name.
    const char* name;
    int value;
};
// One row for each case: a name, an empty name and a null one. The last two are called by their
// position, 1 and 2.
constexpr Named named_rows[] = {{"first", 1}, {"", 2}, {nullptr, 3}};
// Fails for the value 2 alone, which in `named_rows` is the middle row.
void never_zero(const Named& row) {
    runner::check_ne(row.value, 2);
}

TEST(RunnerTable, RowsTakeTheirOwnNameElseTheirIndex) {
    const runner::TableTests<named_rows, never_zero> table("named", "here.cpp", 7);
    ASSERT_EQ(table.tests().size(), 3u);
    EXPECT_EQ(table.tests()[0].name, "named/first");
    EXPECT_EQ(table.tests()[1].name, "named/1");
    EXPECT_EQ(table.tests()[2].name, "named/2");
    // The rows share the file and line given for the table; they have no place of their own.
    for (const runner::TestDescriptor& test : table.tests()) {
        EXPECT_EQ(test.source_file, "here.cpp");
        EXPECT_EQ(test.start_line, 7u);
    }
}

// What a row's failure says about the row, by what the row is.
struct Plain {
    std::string_view name;
    double weight;
    std::vector<int> sizes;
};
// Const rather than constexpr, since a vector that holds elements cannot be a constexpr variable.
// As a namespace-scope object it can still be a template argument.
const Plain plain_rows[] = {{"a", 0.5, {1, 2}}};
void fails_plain(const Plain&) {
    runner::fail("no");
}

// A row type with a rendering of its own, in contrast to `Plain`, whose fields are listed in
// braces.
struct Shown {
    int value;
};
// Sits in the same namespace as `Shown`; its text is what the context line shows, "Shown#4"
// instead of braces around 4.
std::string debug_repr(const Shown& shown) {
    return "Shown#" + std::to_string(shown.value);
}
constexpr Shown shown_rows[] = {{4}};
void fails_shown(const Shown&) {
    runner::fail("no");
}

// Rows may come in a std::array as well as in a built-in one, and a pair is rendered in
// parentheses.
constexpr std::array<std::pair<int, std::string_view>, 1> pair_rows{{{1, "x"}}};
void fails_pair(const std::pair<int, std::string_view>&) {
    runner::fail("no");
}

// Calls one row's function directly, with no runner around it. Only CheckFailure is caught; any
// other exception goes on to the calling test.
std::string failure_of(const runner::TestDescriptor& test) {
    try {
        test.function();
    } catch (const runner::CheckFailure& failure) {
        return failure.message;
    }
    return "(passed)";
}

TEST(RunnerTable, AFailureShowsTheRowThroughTheValueRendering) {
    // The temporary table lives until the whole expression ends, so the descriptor taken from it
    // is still there while `failure_of` runs it.
    EXPECT_EQ(failure_of(runner::TableTests<plain_rows, fails_plain>("p", "f", 1).tests()[0]),
              "no\ncontext: row {\"a\", 0.5, [1, 2]}");
    EXPECT_EQ(failure_of(runner::TableTests<shown_rows, fails_shown>("s", "f", 1).tests()[0]),
              "no\ncontext: row Shown#4");
    EXPECT_EQ(failure_of(runner::TableTests<pair_rows, fails_pair>("q", "f", 1).tests()[0]),
              "no\ncontext: row (1, \"x\")");
    // Row 0 holds the value 1, which `never_zero` accepts: without a failure there is no context
    // to add.
    EXPECT_EQ(failure_of(runner::TableTests<named_rows, never_zero>("n", "f", 1).tests()[0]),
              "(passed)");
}

}  // namespace
