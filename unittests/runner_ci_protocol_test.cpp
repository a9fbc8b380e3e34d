// The conventions of distributed test engines, run as such an engine runs a test program: one
// shard per process, a status file that says sharding was honoured, a marker file that is left
// behind only when the program ends before its time.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/masked_report.hpp"
#include "support/report_checks.hpp"

namespace {

namespace fs = std::filesystem;
using child_process::Result;

using child_process::run_program;

// The tests a pretty report says ran, with their result words.
std::map<std::string, std::string> reported(const std::string& out) {
    std::map<std::string, std::string> results;
    const std::regex line(R"(^test (\S+) \.\.\. (.+)$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        results[(*it)[1]] = (*it)[2];
    }
    return results;
}

// A fresh path in the temporary directory, with no file at it.
std::string fresh_path() {
    const std::string path = child_process::temp_path();
    fs::remove(path);
    return path;
}

TEST(CiProtocol, ThreeShardsRunEveryCaseOfTheSuiteExactlyOnce) {
    const Result listing = run_program(CLI_PARSE_PATH, {"--list", "--format", "terse"});
    std::set<std::string> all;
    const std::regex name(R"(^(\S+): test$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(listing.out.begin(), listing.out.end(), name);
         it != std::sregex_iterator(); ++it) {
        all.insert((*it)[1]);
    }
    ASSERT_EQ(all.size(), 43u);

    std::multiset<std::string> ran;
    for (int index = 0; index < 3; ++index) {
        const std::string status_file = fresh_path();
        const Result shard =
            run_program(CLI_PARSE_PATH, {},
                        {"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=" + std::to_string(index),
                         "TEST_SHARD_STATUS_FILE=" + status_file});
        EXPECT_EQ(shard.exit_status, 0) << shard.out << shard.err;
        EXPECT_TRUE(fs::exists(status_file)) << "shard " << index;
        fs::remove(status_file);

        const auto results = reported(shard.out);
        for (const auto& [test, word] : results) {
            ran.insert(test);
            EXPECT_EQ(word, "ok") << test;
        }
        // The counts are the shard's; the other shards' cases count as filtered out.
        const std::size_t count = results.size();
        EXPECT_NE(shard.out.find("running " + std::to_string(count) + " tests\n"),
                  std::string::npos);
        EXPECT_NE(shard.out.find("test result: ok. " + std::to_string(count) +
                                 " passed; 0 failed; 0 ignored; 0 measured; " +
                                 std::to_string(43 - count) + " filtered out;"),
                  std::string::npos)
            << shard.out;
    }
    EXPECT_EQ(ran, std::multiset<std::string>(all.begin(), all.end()));
}

TEST(CiProtocol, ShardsSplitTheSelectionNotTheRegistry) {
    std::multiset<std::string> ran;
    for (const char* index : {"0", "1"}) {
        const Result shard =
            run_program(CLI_PARSE_PATH, {"parse_live"},
                        {"TEST_TOTAL_SHARDS=2", std::string("TEST_SHARD_INDEX=") + index});
        for (const auto& [test, word] : reported(shard.out)) ran.insert(test);
    }
    EXPECT_EQ(ran.size(), 15u);
    EXPECT_EQ(std::set<std::string>(ran.begin(), ran.end()).size(), 15u);
}

TEST(CiProtocol, UnusableShardVariablesStopTheRunAndTouchNothing) {
    const struct {
        std::vector<std::string> env;
        std::string error;
    } cases[] = {
        {{"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=3"},
         "error: invalid sharding: TEST_SHARD_INDEX 3 is not below TEST_TOTAL_SHARDS 3\n"},
        {{"TEST_TOTAL_SHARDS=0", "TEST_SHARD_INDEX=0"},
         "error: invalid sharding: TEST_TOTAL_SHARDS is 0\n"},
        {{"TEST_TOTAL_SHARDS=two", "TEST_SHARD_INDEX=0"},
         "error: invalid sharding: TEST_TOTAL_SHARDS=`two` is not a number (invalid digit found "
         "in string)\n"},
        {{"TEST_TOTAL_SHARDS=2"}, "error: invalid sharding: TEST_SHARD_INDEX is not set\n"},
        // A value is quoted as the other messages quote words: nothing it holds reaches the
        // console as a control sequence or a line break.
        {{"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=\x1b[2J\n1"},
         "error: invalid sharding: TEST_SHARD_INDEX=`\\u{1b}[2J\\n1` is not a number (invalid "
         "digit found in string)\n"},
        {{"TEST_TOTAL_SHARDS=18446744073709551616", "TEST_SHARD_INDEX=0"},
         "error: invalid sharding: TEST_TOTAL_SHARDS=`18446744073709551616` is not a number "
         "(number too large to fit in target type)\n"},
    };
    for (const auto& c : cases) {
        const std::string status_file = fresh_path();
        auto env = c.env;
        env.push_back("TEST_SHARD_STATUS_FILE=" + status_file);
        const Result result = run_program(CLI_PARSE_PATH, {}, env);
        EXPECT_EQ(result.exit_status, 101);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(status_file));
    }
}

// However large the total, a shard holds exactly the tests at its positions, in registry order.
TEST(CiProtocol, HugeTotalsKeepExactlyTheIndexsTests) {
    const struct {
        std::string total;
        std::string index;
        std::vector<std::string> tests;
    } cases[] = {
        {"18446744073709551615", "2", {"exits_midway"}},
        {"18446744073709551615", "0", {"adds"}},
        {"18446744073709551615", "18446744073709551614", {}},
        {"9223372036854775809", "4", {"not_yet"}},
        {"4", "0", {"adds", "not_yet"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total + " " + c.index);
        const Result shard =
            run_program(PROTOCOL_FIXTURE_PATH, {"--test-threads", "1"},
                        {"TEST_TOTAL_SHARDS=" + c.total, "TEST_SHARD_INDEX=" + c.index});
        const std::regex line(R"(^test (\S+) \.\.\. )", std::regex::multiline);
        std::vector<std::string> order;
        for (auto it = std::sregex_iterator(shard.out.begin(), shard.out.end(), line);
             it != std::sregex_iterator(); ++it) {
            order.push_back((*it)[1]);
        }
        EXPECT_EQ(order, c.tests) << shard.out << shard.err;
    }
}

TEST(CiProtocol, WithoutATotalTheIndexAndStatusFileAreIgnored) {
    const std::string status_file = fresh_path();
    const Result result = run_program(
        CLI_PARSE_PATH, {}, {"TEST_SHARD_INDEX=1", "TEST_SHARD_STATUS_FILE=" + status_file});
    EXPECT_EQ(reported(result.out).size(), 43u);
    EXPECT_FALSE(fs::exists(status_file));
}

TEST(CiProtocol, ThePrematureExitMarkerIsLeftOnlyWhenTheProgramEndsEarly) {
    const std::string marker = fresh_path();
    const Result normal =
        run_program(PROTOCOL_FIXTURE_PATH, {}, {"TEST_PREMATURE_EXIT_FILE=" + marker});
    EXPECT_EQ(normal.exit_status, 101);  // `fails` fails: still a normal end
    EXPECT_FALSE(fs::exists(marker));

    const Result early =
        run_program(PROTOCOL_FIXTURE_PATH, {"--test-threads", "1"},
                    {"TEST_PREMATURE_EXIT_FILE=" + marker, "PROTOCOL_FIXTURE_EXIT=1"});
    EXPECT_EQ(early.exit_status, 7);
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
}

// The engine reads "no marker" as "ended normally": a marker that cannot be made is an error, and
// whatever was at the path before the program started is not the program's to remove.
TEST(CiProtocol, AMarkerThatCannotBeCreatedStopsTheRunAndNothingElseIsRemoved) {
    const std::string directory = fresh_path();
    fs::create_directory(directory);
    const std::string someones_file = child_process::temp_path();
    std::ofstream(someones_file) << "kept\n";
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {directory, "File exists"},
        {someones_file, "File exists"},
        {"/nonexistent-directory/marker", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result result =
            run_program(PROTOCOL_FIXTURE_PATH, {}, {"TEST_PREMATURE_EXIT_FILE=" + c.path});
        EXPECT_EQ(result.exit_status, 101);
        EXPECT_EQ(result.err, "error: cannot create the premature-exit marker `" + c.path +
                                  "`: " + c.reason + "\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(child_process::read_file(someones_file), "kept\n");
    fs::remove(directory);
    fs::remove(someones_file);
}

TEST(CiProtocol, RegisteredTestsRunInNameOrderThroughTheReadyMadeMain) {
    const Result result = run_program(PROTOCOL_FIXTURE_PATH, {"--test-threads", "1"});
    EXPECT_EQ(result.exit_status, 101);
    const std::regex line(R"(^test (\S+) \.\.\. )", std::regex::multiline);
    std::vector<std::string> order;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        order.push_back((*it)[1]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"adds", "compares_text", "exits_midway", "fails",
                                               "not_yet"}));
    EXPECT_NE(result.out.find("test not_yet ... ignored, later\n"), std::string::npos);
    EXPECT_NE(result.out.find("  left: 2.5\n right: 3.0\n"), std::string::npos) << result.out;
}

// Two files' RUNNER_TEST(parses_input) would be one name for two tests: `--exact` would run both
// and CTest would register the name twice. Nothing is listed or run, whatever the command line.
TEST(CiProtocol, TestsSharingANameAreRefusedBeforeAnythingIsListedOrRun) {
    // The files as the compiler named them: relative to the project, or to the build directory
    // where a compiler cache rewrote the paths it was given.
    const std::regex refusal(
        "error: the test name `parses_input` is registered 2 times: "
        "(\\.\\./)?unittests/fixtures/duplicate_fixture_a\\.cpp:6 and "
        "(\\.\\./)?unittests/fixtures/duplicate_fixture_b\\.cpp:4\n"
        "error: the test name `writes_output` is registered 2 times: "
        "(\\.\\./)?unittests/fixtures/duplicate_fixture_a\\.cpp:8 and "
        "(\\.\\./)?unittests/fixtures/duplicate_fixture_b\\.cpp:5\n");
    const std::vector<std::vector<std::string>> command_lines = {
        {},
        {"--exact", "parses_input"},
        {"counts_words"},
        {"--list"},
        {"--list", "--format", "terse"},  // what CTest discovery runs
        {"-Z", "unstable-options", "--format", "json", "--list"},
    };
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args.back());
        const Result result = run_program(DUPLICATE_FIXTURE_PATH, args, {"MIRREL_TEST_UNSTABLE=1"});
        EXPECT_EQ(result.exit_status, 101);
        EXPECT_TRUE(std::regex_match(result.err, refusal)) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

std::set<std::string> junit_cases(const std::string& xml) {
    std::set<std::string> names;
    const std::regex testcase(R"re(<testcase classname="[^"]*" name="([^"]*)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), testcase);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

std::set<std::string> names_of(const std::map<std::string, std::string>& results) {
    std::set<std::string> names;
    for (const auto& [name, word] : results) names.insert(name);
    return names;
}

bool well_formed(const std::string& path) {
    return report_checks::xml_file_well_formed(XMLLINT_PATH, path);
}

TEST(CiProtocol, XmlOutputFileGetsTheJunitReportWhileStdoutKeepsItsOwn) {
    const std::string xml = fresh_path();
    const std::vector<std::string> args = {"--test-threads", "1"};
    const Result plain = run_program(PROTOCOL_FIXTURE_PATH, args);
    const Result with_file = run_program(PROTOCOL_FIXTURE_PATH, args, {"XML_OUTPUT_FILE=" + xml});

    EXPECT_EQ(with_file.exit_status, 101);
    EXPECT_EQ(masked(with_file.out), masked(plain.out));
    EXPECT_EQ(with_file.err, plain.err);
    ASSERT_TRUE(well_formed(xml));
    const std::string document = child_process::read_file(xml);
    EXPECT_EQ(junit_cases(document), names_of(reported(with_file.out)));
    EXPECT_NE(document.find("failures=\"1\" tests=\"5\" skipped=\"1\""), std::string::npos)
        << document;
    EXPECT_NE(document.find("<testcase classname=\"protocol_fixture\" name=\"fails\""),
              std::string::npos);
    // What a CI page shows beside a test's name: the failure's first line, the ignore reason.
    EXPECT_NE(document.find("<failure type=\"assert\" message=\"assertion `left == right` "
                            "failed\">"),
              std::string::npos)
        << document;
    // Each case names where it was registered, for the tools that link a case to its source.
    EXPECT_TRUE(std::regex_search(
        document, std::regex(R"re(name="not_yet" time="0\.000" )re"
                             R"re(file="unittests/fixtures/protocol_fixture\.cpp" )re"
                             R"re(line="[0-9]+"><skipped message="later"/>)re")))
        << document;
    fs::remove(xml);
}

// Sanitizers would otherwise take the crash over and end the process their own way.
Result run_crash_fixture(const std::vector<std::string>& args, std::vector<std::string> env) {
    env.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0");
    return run_program(RUNNER_CRASH_FIXTURE_PATH, args, env);
}

// The files in the directory of `path` whose names begin with its name.
std::set<std::string> files_beside(const std::string& path) {
    std::set<std::string> found;
    const std::string name = fs::path(path).filename().string();
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        if (entry.path().filename().string().starts_with(name)) found.insert(entry.path());
    }
    return found;
}

// A program that crashes leaves no JUnit file, not an empty one nor an older run's, which a CI
// system would read as this run's report; a run that ends puts a whole one in place.
TEST(CiProtocol, XmlOutputFileAppearsWholeOrNotAtAll) {
    const std::string xml = fresh_path();
    std::ofstream(xml) << "<stale/>";
    const Result crashed = run_crash_fixture({"--exact", "passes", "segfaults"},
                                             {"XML_OUTPUT_FILE=" + xml, "MIRREL_TEST_THREADS=1"});
    EXPECT_EQ(crashed.exit_status, -1) << crashed.err;
    EXPECT_FALSE(fs::exists(xml)) << child_process::read_file(xml);

    // exit() from a test ends the run's reports: a whole file, the test failed with the exit as
    // its cause, and the note naming the test.
    const Result exited = run_crash_fixture(
        {"--exact", "passes", "calls_exit", "--test-threads", "1"}, {"XML_OUTPUT_FILE=" + xml});
    EXPECT_EQ(exited.exit_status, 3);
    EXPECT_EQ(exited.err,
              "exit with status 3 in test calls_exit; re-run with MIRREL_TEST_ISOLATE=1 to run "
              "each test in a process of its own\n");
    ASSERT_TRUE(well_formed(xml));
    const std::string document = child_process::read_file(xml);
    // `passes` comes after it in the registry: never run, never reported.
    EXPECT_EQ(junit_cases(document), std::set<std::string>{"calls_exit"});
    EXPECT_NE(document.find("<failure type=\"assert\" message=\"exited with status 3 before the "
                            "test finished\">"),
              std::string::npos)
        << document;

    std::ofstream(xml) << "<stale/>";
    const Result whole = run_crash_fixture({"--exact", "passes"}, {"XML_OUTPUT_FILE=" + xml});
    EXPECT_EQ(whole.exit_status, 0);
    ASSERT_TRUE(well_formed(xml));
    EXPECT_EQ(junit_cases(child_process::read_file(xml)), std::set<std::string>{"passes"});
    EXPECT_EQ(files_beside(xml), std::set<std::string>{xml});
    fs::remove(xml);
}

TEST(CiProtocol, AShardsJunitFileHoldsTheShardsCases) {
    const std::string xml = fresh_path();
    const Result shard =
        run_program(CLI_PARSE_PATH, {},
                    {"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=1", "XML_OUTPUT_FILE=" + xml});
    EXPECT_EQ(shard.exit_status, 0);
    ASSERT_TRUE(well_formed(xml));
    const auto cases = junit_cases(child_process::read_file(xml));
    EXPECT_EQ(cases.size(), 14u);
    EXPECT_EQ(cases, names_of(reported(shard.out)));
    fs::remove(xml);
}

TEST(CiProtocol, AJunitFileThatCannotBeCreatedStopsTheRun) {
    const Result result =
        run_program(CLI_PARSE_PATH, {}, {"XML_OUTPUT_FILE=/nonexistent-directory/report.xml"});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.err,
              "error: cannot create the JUnit file `/nonexistent-directory/report.xml`: No such "
              "file or directory\n");
    EXPECT_EQ(result.out, "");

    // Its path is quoted as the other messages quote words.
    const Result escaped =
        run_program(CLI_PARSE_PATH, {}, {"XML_OUTPUT_FILE=/nonexistent-directory/\x1b[2J\n.xml"});
    EXPECT_EQ(escaped.err,
              "error: cannot create the JUnit file `/nonexistent-directory/\\u{1b}[2J\\n.xml`: No "
              "such file or directory\n");
}

}  // namespace
