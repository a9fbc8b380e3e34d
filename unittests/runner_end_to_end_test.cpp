// End-to-end tests of the runner: the fixture program (and the parse suite) run as processes
// with a fixed environment (no terminal, no colour), their whole outputs compared after masking
// timings and thread ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

#include "support/child_process.hpp"
#include "support/masked_report.hpp"
#include "support/report_checks.hpp"
#include "support/text_lines.hpp"

namespace {

using child_process::Result;

// The three program paths are macros that the build must define, so this file does not compile
// without them. Tests start the programs through run_program, run_fixture, a child_process::Spawn,
// or run_on_terminal where a real terminal matters. They then judge only what the process shows:
// its output, its exit status and the files it leaves. The fixture is steered through environment
// variables such as RUNNER_FIXTURE_REGISTRY, so one executable serves normal, slow, threadless and
// oddly named registries.
const std::string fixture = RUNNER_FIXTURE_PATH;
const std::string cli_parse = CLI_PARSE_PATH;
const std::string late_writer_fixture = LATE_WRITER_FIXTURE_PATH;

using child_process::run_program;
using support::lines_of;

// Both lists are taken by value and moved on, so callers can pass braced lists. Variables are
// written as NAME=value strings. Each run in this file that passes `-Z unstable-options` also sets
// MIRREL_TEST_UNSTABLE=1, and a new test using those options should do the same.
Result run_fixture(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return run_program(fixture, std::move(args), std::move(env));
}

// Keeps the per-test lines of a pretty report and drops the rest. Both conditions are needed:
// "test result: ok. ..." and "test slow has been running for ..." also begin with "test ", but
// neither holds " ... ". Terse rows never match, so this is of use on pretty reports only.
std::vector<std::string> result_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(text)) {
        if (line.starts_with("test ") && line.find(" ... ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The whole report of the fixture with one worker: every kind of result, the captured output
// of each failure (check reports, returned failures, expected-failure notes, stray exceptions)
// and the sorted failure list.
const char* const full_pretty_report = R"(
running 13 tests
test expected_failure_fails ... ok
test expected_failure_passes ... FAILED
test expected_message_matches ... ok
test expected_message_mismatch ... FAILED
test fails_check ... FAILED
test ignored_plain ... ignored
test ignored_with_message ... ignored, waits for the network
test passes ... ok
test prints_and_fails ... FAILED
test prints_and_passes ... ok
test returns_status ... FAILED
test throws_int ... FAILED
test throws_runtime_error ... FAILED

failures:

---- expected_failure_passes stdout ----
note: test did not panic as expected

---- expected_message_mismatch stdout ----

thread 'expected_message_mismatch' (TID) panicked at unittests/fixtures/fixture_suite.cpp:61:COL:
assertion `left == right` failed
  left: 2
 right: 3
note: the failure message does not contain the expected text
      failure message: `assertion `left == right` failed
  left: 2
 right: 3`
 expected to contain: `network is down`

---- fails_check stdout ----

thread 'fails_check' (TID) panicked at unittests/fixtures/fixture_suite.cpp:61:COL:
assertion `left == right` failed
  left: 2
 right: 3

---- prints_and_fails stdout ----
to stdout
to stderr

thread 'prints_and_fails' (TID) panicked at unittests/fixtures/fixture_suite.cpp:86:COL:
assertion failed: 1 > 2
  left: 1
  right: 2

---- returns_status stdout ----
note: the test returned a termination value with a non-zero status code (3) which indicates a failure

---- throws_int stdout ----

thread 'throws_int' (TID) panicked:
the test threw an exception of type int

---- throws_runtime_error stdout ----

thread 'throws_runtime_error' (TID) panicked:
the test threw an exception of type std::runtime_error: disk on fire


failures:
    expected_failure_passes
    expected_message_mismatch
    fails_check
    prints_and_fails
    returns_status
    throws_int
    throws_runtime_error

test result: FAILED. 4 passed; 7 failed; 2 ignored; 0 measured; 1 filtered out; finished in T.TTs

)";

TEST(RunnerEndToEnd, PrettyReportWithOneWorkerIsWholeAndExact) {
    const Result result = run_fixture({"--test-threads", "1", "--skip", "slow"});
    EXPECT_EQ(masked(result.out), full_pretty_report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 101);
}

TEST(RunnerEndToEnd, TestsRunOnTheRunnersThreadWhenNoThreadCanBeCreated) {
    // The variable puts the fixture in the state where it gets no threads. The expected text is
    // the same constant as above, so each panic message must still name its test as the thread,
    // even though the test runs on the runner's own thread.
    const Result result =
        run_fixture({"--test-threads", "1", "--skip", "slow"}, {"RUNNER_FIXTURE_NO_THREADS=1"});
    EXPECT_EQ(masked(result.out), full_pretty_report);
    EXPECT_EQ(result.exit_status, 101);
}

// Four workers finish in no fixed order, so the result lines of both runs are sorted before they
// are compared. A line torn by another worker's output would no longer match its counterpart from
// the one-worker run, or would drop out of the list.
TEST(RunnerEndToEnd, SeveralWorkersReportWholeLinesAndTheSameResults) {
    const Result one = run_fixture({"--test-threads", "1", "--skip", "slow"});
    const Result four = run_fixture({"--test-threads", "4", "--skip", "slow"});
    std::vector<std::string> expected = result_lines(one.out);
    std::vector<std::string> got = result_lines(four.out);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines_of(masked(four.out)).back(), lines_of(masked(one.out)).back());
    EXPECT_EQ(four.exit_status, 101);
}

// The first failure of the run carries the note naming the backtrace variable; passing tests,
// ignored tests and failures share the terse line.
TEST(RunnerEndToEnd, TerseReportIsWholeAndExact) {
    // `--exact` takes several names, and the tests run in registry order, not in the order given:
    // fails_check first, then ignored_plain and passes as the row "i.". The failure gets a line of
    // its own with its name, because a single character in a row could not say which test failed.
    const Result result = run_fixture(
        {"-q", "--test-threads", "1", "--exact", "fails_check", "passes", "ignored_plain"});
    EXPECT_EQ(masked(result.out), R"(
running 3 tests
fails_check --- FAILED
i.
failures:

---- fails_check stdout ----

thread 'fails_check' (TID) panicked at unittests/fixtures/fixture_suite.cpp:61:COL:
assertion `left == right` failed
  left: 2
 right: 3
note: run with `MIRREL_BACKTRACE=1` environment variable to display a backtrace


failures:
    fails_check

test result: FAILED. 1 passed; 1 failed; 1 ignored; 0 measured; 11 filtered out; finished in T.TTs

)");
    EXPECT_EQ(result.exit_status, 101);
}

TEST(RunnerEndToEnd, TerseLinesCloseAt87CharactersAndBeforeAFailure) {
    // The registry called "many" holds 180 tests, of which many_100 fails. Only the head of the
    // report is compared exactly; the summary is searched for separately, so the failure's own
    // text between them is free to change.
    const Result result =
        run_fixture({"-q", "--test-threads", "1"}, {"RUNNER_FIXTURE_REGISTRY=many"});
    // The numbers add up to the registry: a full row of 87, then 13 more make 100, the failing
    // test is number 101, and the last 79 reach 180. A row closed early by a failure still gets
    // its running count ("100/180"), while the last row ends without one.
    const std::string expected = "\nrunning 180 tests\n" + std::string(87, '.') + " 87/180\n" +
                                 std::string(13, '.') + " 100/180\n" + "many_100 --- FAILED\n" +
                                 std::string(79, '.') + "\nfailures:\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    EXPECT_NE(masked(result.out).find("test result: FAILED. 179 passed; 1 failed;"),
              std::string::npos);
}

TEST(RunnerEndToEnd, ShowOutputAddsTheSuccessesBlock) {
    // Both tests are named in the closing list, but only prints_and_passes gets a block, because
    // `passes` wrote nothing. The block keeps standard output, standard error and log text in the
    // order the test wrote them.
    const Result result = run_fixture(
        {"--show-output", "--test-threads", "1", "--exact", "passes", "prints_and_passes"});
    EXPECT_EQ(masked(result.out), R"(
running 2 tests
test passes ... ok
test prints_and_passes ... ok

successes:

---- prints_and_passes stdout ----
out line
err line
log line


successes:
    passes
    prints_and_passes

test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished in T.TTs

)");
    EXPECT_EQ(result.exit_status, 0);
}

// The notice is worded from the threshold in force and never lands inside a report line: the
// running test's line is broken off and written again, a terse row is closed first.
TEST(RunnerEndToEnd, SlowTestIsAnnouncedOnceOnALineOfItsOwn) {
    // Shared by the two cases that run both tests. The case that skips `passes` runs one test and
    // spells out its own summary, with 13 filtered out instead of 12.
    const std::string summary =
        "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished in "
        "T.TTs\n\n";
    // The three cases are the three states a notice can find the console in. With one worker the
    // name "test slow ... " is already written, so that line is broken and repeated. With two
    // workers the line is written only at the end, so there is nothing to break. In terse mode the
    // open row is closed with its count, ". 1/2", and the next dot starts a new row.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--test-threads", "1"},
         "\nrunning 2 tests\ntest passes ... ok\ntest slow ... \n"
         "test slow has been running for over 100 milliseconds\ntest slow ... ok\n\n" +
             summary},
        {{"--test-threads", "2", "--skip", "passes"},
         "\nrunning 1 test\ntest slow has been running for over 100 milliseconds\ntest slow ... "
         "ok\n"
         "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 13 filtered out; "
         "finished in T.TTs\n\n"},
        {{"-q", "--test-threads", "1"},
         "\nrunning 2 tests\n. 1/2\ntest slow has been running for over 100 milliseconds\n.\n" +
             summary},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--exact", "passes", "slow"});
        // RUNNER_FIXTURE_SLOW_MS sets the threshold to 100 milliseconds, and the notice has to
        // quote that figure rather than a built-in one. Comparing the whole output also proves
        // that the notice comes once.
        const Result result = run_fixture(args, {"RUNNER_FIXTURE_SLOW_MS=100"});
        EXPECT_EQ(masked(result.out), c.out) << c.args.front() << c.args.back();
        EXPECT_EQ(result.exit_status, 0);
    }
}

TEST(RunnerEndToEnd, WithoutCaptureOutputGoesStraightToTheConsole) {
    // With capture off the test's text reaches the console at once, so "out line" lands right
    // behind "test prints_and_passes ... " and the result word follows on the next line. Standard
    // error is a separate stream here and holds the other two lines.
    const Result result =
        run_fixture({"--nocapture", "--test-threads", "1", "--exact", "prints_and_passes"});
    EXPECT_EQ(masked(result.out), R"(
running 1 test
test prints_and_passes ... out line
ok

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 13 filtered out; finished in T.TTs

)");
    EXPECT_EQ(result.err, "err line\nlog line\n");
    // The environment variable must have the same effect as the option. Comparing standard error
    // is enough to show it, since captured text would not have reached that stream.
    const Result by_variable = run_fixture({"--test-threads", "1", "--exact", "prints_and_passes"},
                                           {"MIRREL_TEST_NOCAPTURE=1"});
    EXPECT_EQ(by_variable.err, "err line\nlog line\n");
}

TEST(RunnerEndToEnd, EnsureTimeFailsATestOverItsCriticalTime) {
    // With the limits 10,50 `passes` stays under and `slow` goes over. A test that fails on time
    // alone is listed under "failures (time limit exceeded)", not among the ordinary failures, so
    // the ordinary headings come out with nothing below them. The run still ends with 101, as
    // after any failed test.
    const Result result = run_fixture({"-Z", "unstable-options", "--ensure-time", "--report-time",
                                       "--test-threads", "1", "--exact", "slow", "passes"},
                                      {"MIRREL_TEST_UNSTABLE=1", "MIRREL_TEST_TIME_UNIT=10,50"});
    EXPECT_EQ(masked(result.out), R"(
running 2 tests
test passes ... ok <T.TTTs>
test slow ... FAILED (time limit exceeded) <T.TTTs>

failures:

failures:

failures (time limit exceeded):

failures (time limit exceeded):
    slow

test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 12 filtered out; finished in T.TTs

)");
    EXPECT_EQ(result.exit_status, 101);
}

// Time limits in the other reports, and thresholds of every size the variables accept: a test
// that finished under its limit never fails on time.
TEST(RunnerEndToEnd, TimeLimitsInEveryReportAndAtEverySize) {
    // The huge thresholds probe the arithmetic: 9223372036854775807 is 2^63 - 1, the largest
    // signed 64-bit number, so scaling it to a finer unit would overflow. A limit that wrapped
    // round to a small or negative value would fail tests that were well within it. At the other
    // end "0,0" leaves no time at all, so even `passes` fails.
    const struct {
        std::vector<std::string> args;
        std::string thresholds;
        std::string expected;  // found in standard output
        int status;
    } cases[] = {
        {{"-q"}, "10,50", "\nrunning 2 tests\n. 1/2\nslow --- FAILED\n\nfailures:\n", 101},
        {{}, "10000000000000,10000000000000", "test passes ... ok\ntest slow ... ok\n", 0},
        {{},
         "9223372036854775807,9223372036854775807",
         "test passes ... ok\ntest slow ... ok\n",
         0},
        {{}, "9223372036854,9223372036854", "test passes ... ok\ntest slow ... ok\n", 0},
        {{}, "0,0", "test passes ... FAILED (time limit exceeded)\n", 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thresholds);
        std::vector<std::string> args = {
            "-Z", "unstable-options", "--ensure-time", "--test-threads",
            "1",  "--exact",          "passes",        "slow"};
        // The case's own options go behind the test names, so the terse case also shows that an
        // option is still recognised after free arguments.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result =
            run_fixture(args, {"MIRREL_TEST_UNSTABLE=1", "MIRREL_TEST_TIME_UNIT=" + c.thresholds});
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        EXPECT_EQ(result.exit_status, c.status);
    }
}

TEST(RunnerEndToEnd, OneIgnoredTestWithAMessageIsNamedAfterTheSummary) {
    // An ignored test is no failure, so the run ends with 0 although nothing passed. The reason
    // appears twice: on the result line, and again on a line of its own below the summary.
    const Result result = run_fixture({"--exact", "ignored_with_message"});
    EXPECT_EQ(masked(result.out), R"(
running 1 test
test ignored_with_message ... ignored, waits for the network

test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 13 filtered out; finished in T.TTs

test: ignored_with_message, ignore_message: waits for the network
)");
    EXPECT_EQ(result.exit_status, 0);
}

TEST(RunnerEndToEnd, FailFastStartsNothingAfterTheFirstFailure) {
    // One worker is needed for an exact list, since with several a second test could already be
    // running when the first failure arrives. The second test in registry order fails, so two
    // lines remain. The summary counts just what was reached: "0 ignored", although the registry
    // holds two ignored tests.
    const Result result =
        run_fixture({"-Z", "unstable-options", "--fail-fast", "--test-threads", "1"},
                    {"MIRREL_TEST_UNSTABLE=1"});
    EXPECT_EQ(result_lines(result.out),
              (std::vector<std::string>{"test expected_failure_fails ... ok",
                                        "test expected_failure_passes ... FAILED"}));
    EXPECT_NE(result.out.find("test result: FAILED. 1 passed; 1 failed; 0 ignored;"),
              std::string::npos);
    EXPECT_EQ(result.exit_status, 101);
}

TEST(RunnerEndToEnd, ShuffleSeedFixesTheOrderAndIsShown) {
    const std::vector<std::string> env = {"MIRREL_TEST_UNSTABLE=1"};
    // Runs the fixture with one worker, checks that the heading shows the seed, and returns the
    // result lines in the order they ran. With more workers the order would depend on timing and
    // say nothing about the seed.
    auto order = [&](const char* seed) {
        const Result result = run_fixture({"-Z", "unstable-options", "--shuffle-seed", seed,
                                           "--test-threads", "1", "--skip", "slow"},
                                          env);
        EXPECT_NE(result.out.find("\nrunning 13 tests (shuffle seed: " + std::string(seed) + ")\n"),
                  std::string::npos);
        return result_lines(result.out);
    };
    const std::vector<std::string> first = order("7");
    EXPECT_EQ(order("7"), first);
    const std::vector<std::string> registry_order =
        result_lines(run_fixture({"--test-threads", "1", "--skip", "slow"}).out);
    // This and the comparison with seed 8 rely on the two seeds giving different orders of these
    // 13 tests, neither of which is guaranteed for every pair of seeds. Since a seed fixes its
    // order, the outcome does not vary from run to run; a changed shuffle algorithm, though, could
    // call for other seeds.
    EXPECT_NE(first, registry_order);
    EXPECT_NE(order("8"), first);
    // Sorting the shuffled lines must give back the unshuffled list, which shows that the shuffle
    // lost no test, repeated none and changed no result.
    std::vector<std::string> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, registry_order);  // the registry order is name order
}

TEST(RunnerEndToEnd, BacktraceVariableReplacesTheNoteWithAStackTrace) {
    const Result result = run_fixture({"--exact", "fails_check"}, {"MIRREL_BACKTRACE=1"});
    // It starts at the test's own frame, not inside the check: named from the program's own
    // symbols, since the test's function is neither exported nor, in a statically linked
    // program, known to the C library.
    EXPECT_NE(result.out.find("\nstack backtrace:\n   0: (anonymous namespace)::failing_check()"),
              std::string::npos)
        << result.out;
    // The check's internal frames must be cut off. A trace that began inside runner::fail would
    // bury the line the reader wants, and the note suggesting the variable would be pointless once
    // it is set.
    EXPECT_EQ(result.out.find("runner::fail("), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("note: run with"), std::string::npos);
}

TEST(RunnerEndToEnd, ListingInEachFormat) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    // The cases cover substring filters, exact names, a filter that matches nothing, and
    // `--ignored`. The count line is set off by a blank line only when tests are listed above it,
    // takes the singular for one test, and is left out altogether with `-q`, so that each
    // remaining line is a test.
    const std::vector<Case> cases = {
        {{"--list", "expected_message"},
         "expected_message_matches: test\nexpected_message_mismatch: test\n\n2 tests, 0 "
         "benchmarks\n"},
        {{"--list", "--exact", "passes"}, "passes: test\n\n1 test, 0 benchmarks\n"},
        {{"--list", "zzz"}, "0 tests, 0 benchmarks\n"},
        {{"--list", "-q", "expected_message"},
         "expected_message_matches: test\nexpected_message_mismatch: test\n"},
        {{"--list", "--ignored"},
         "ignored_plain: test\nignored_with_message: test\n\n2 tests, 0 benchmarks\n"},
    };
    for (const Case& c : cases) {
        const Result result = run_fixture(c.args);
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(result.exit_status, 0);
    }
}

TEST(RunnerEndToEnd, ExitStatusesAndErrorMessages) {
    const std::string log = child_process::temp_path();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string out_contains;
        // A pattern rather than a text, because the thread id and the source position in a panic
        // message vary. It has to match the whole stream, so an unexpected extra line on standard
        // error fails the case.
        std::string err_matches;  // a regular expression for the whole standard error
    };
    // Some rows fix which rule wins. `--help` ends with 0 even next to a thread count of 0. A
    // filter that matches nothing is a success. `--bench` reports all 14 tests as ignored with
    // none filtered out. `--ignored` runs the two ignored tests and filters out the other 12.
    // Failed tests, bad options, bad variables and unusable files all end with 101.
    const std::vector<Case> cases = {
        {{"--help", "--test-threads", "0"}, {}, 0, "Usage: ", ""},
        {{"--exact", "passes"}, {}, 0, "test result: ok. 1 passed", ""},
        {{"zzz"}, {}, 0, "\nrunning 0 tests\n", ""},
        {{"--bench"}, {}, 0, "0 passed; 0 failed; 14 ignored; 0 measured; 0 filtered out", ""},
        {{"--ignored"}, {}, 0, "2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out", ""},
        {{"--exact", "fails_check"}, {}, 101, "test result: FAILED.", ""},
        {{"--bogus"}, {}, 101, "", "error: Unrecognized option: 'bogus'\n"},
        {{"passes"},
         {"MIRREL_TEST_THREADS=abc"},
         101,
         "",
         "\nthread 'main' \\(\\d+\\) panicked at runner/src/main.cpp:\\d+:\\d+:\n"
         "MIRREL_TEST_THREADS is `abc`, should be a positive integer\n"
         "note: run with `MIRREL_BACKTRACE=1` environment variable to display a backtrace\n"},
        {{"--logfile", "/nonexistent/dir/log"},
         {},
         101,
         "warning: `--logfile` is deprecated\n",
         "error: cannot create the log file `/nonexistent/dir/log`: No such file or directory\n"},
        // The warning's line is closed by whatever stops the run before its report.
        {{"--logfile", log},
         {"TEST_TOTAL_SHARDS=0", "TEST_SHARD_INDEX=0"},
         101,
         "warning: `--logfile` is deprecated\n",
         "error: invalid sharding: TEST_TOTAL_SHARDS is 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result result = run_fixture(c.args, c.env);
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_NE(result.out.find(c.out_contains), std::string::npos) << result.out;
        EXPECT_TRUE(std::regex_match(result.err, std::regex(c.err_matches))) << result.err;
    }
    std::remove(log.c_str());
}

// Threads a test leaves behind write to the console through the rest of the run and after it:
// nothing of theirs lands in a test's captured output, and the run ends as usual.
TEST(RunnerEndToEnd, ThreadsATestLeavesWritingReachTheConsoleNotACapture) {
    // `--show-output` is what makes the passing tests' captured text visible in the report, and
    // one worker fixes the order of the two blocks that are compared below.
    const Result result =
        run_program(late_writer_fixture, {"--show-output", "--test-threads", "1"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("late stdout\n"), std::string::npos);
    // The writers' lines land anywhere on the console, between the report's lines too: the
    // report is read without them.
    std::string report = result.out;
    // Removing each late line together with its line break joins the text on both sides again,
    // even where the line landed in the middle of a report line. Every pass shortens the string,
    // so the loop ends. The search for a late line in the raw output has to come before this,
    // since nothing is left to find afterwards.
    for (std::size_t at; (at = report.find("late stdout\n")) != std::string::npos;)
        report.erase(at, std::string_view("late stdout\n").size());
    EXPECT_NE(report.find("\n---- leaves_writers_running stdout ----\nthe test's own line\n\n"
                          "---- runs_while_they_write stdout ----\na later test's own line\n\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(report.find("test result: ok. 2 passed;"), std::string::npos);
    EXPECT_NE(result.err.find("late stderr\n"), std::string::npos);
    EXPECT_NE(result.err.find("late clog\n"), std::string::npos);
}

TEST(RunnerEndToEnd, AnUnwritableStandardOutputIsAnErrorNeverASilentSuccess) {
    // One command runs a test and the other only lists, and both must fail alike; the message says
    // "when listing tests" in either case. Every write to /dev/full fails with "No space left on
    // device", so a runner that ignored write errors would end with 0 here.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--exact", "passes"}, std::vector<std::string>{"--list"}}) {
        child_process::Spawn full;
        full.args = {fixture};
        full.args.insert(full.args.end(), args.begin(), args.end());
        full.stdout_path = "/dev/full";
        const Result result = child_process::run(full);
        EXPECT_EQ(result.err, "error: io error when listing tests: No space left on device\n");
        EXPECT_EQ(result.exit_status, 101);
    }
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // The read end is closed before the program starts, so its first write finds no reader and
    // fails with "Broken pipe". Were it still open, the short report would fit in the pipe's
    // buffer and the run would succeed. The expected 101 also requires that SIGPIPE, which by
    // default kills the writer, does not end the program.
    close(pipe_fds[0]);
    child_process::Spawn closed;
    closed.args = {fixture, "--exact", "passes"};
    closed.stdout_fd = pipe_fds[1];
    const Result result = child_process::run(closed);
    close(pipe_fds[1]);
    EXPECT_EQ(result.err, "error: io error when listing tests: Broken pipe\n");
    EXPECT_EQ(result.exit_status, 101);
}

// One line per finished test, also for a failure message that spans lines and for a name that
// holds a control character.
TEST(RunnerEndToEnd, LogFileHasOneLinePerFinishedTestAndIsEmptiedFirst) {
    const std::string path = child_process::temp_path();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The old content is thus on disk when the fixture starts, and any of it left in the log
    // would show in the comparison.
    std::ofstream(path) << "stale content\n";
    const Result result =
        run_fixture({"--logfile", path, "--test-threads", "1", "--exact", "passes", "fails_check",
                     "ignored_plain", "ignored_with_message", "expected_failure_passes",
                     "expected_message_mismatch"});
    // A report for people begins with a line break ("\nrunning ..."). The warning is written
    // without one of its own and uses that break, which is why no blank line stands between the
    // two here.
    EXPECT_TRUE(result.out.starts_with("warning: `--logfile` is deprecated\nrunning 6 tests\n"));
    // Entries follow registry order, not the order of the arguments. Line breaks inside a message
    // are written as a backslash and an n, so the long expected_message_mismatch entry stays on
    // one line. An ordinary failed check such as fails_check logs no message, just the word and
    // the name.
    EXPECT_EQ(child_process::read_file(path),
              "failed: test did not panic as expected expected_failure_passes\n"
              "failed: the failure message does not contain the expected text\\n      failure "
              "message: `assertion `left == right` failed\\n  left: 2\\n right: 3`\\n expected to "
              "contain: `network is down` expected_message_mismatch\n"
              "failed fails_check\n"
              "ignored ignored_plain\n"
              "ignored: waits for the network ignored_with_message\n"
              "ok passes\n");

    run_fixture({"--logfile", path}, {"RUNNER_FIXTURE_REGISTRY=markup"});
    EXPECT_EQ(child_process::read_file(path),
              "failed markup \"q\" <a&b> ]]> \\u{1} \xef\xbf\xbd\n");
    std::remove(path.c_str());
}

// Each line of the JSON output, parsed by a real JSON parser and written back with sorted keys;
// timings are replaced by "T".
std::vector<std::string> parsed_json_lines(const std::string& text) {
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    o = json.loads(line)\n"
        "    if 'exec_time' in o: o['exec_time'] = 'T'\n"
        "    if 'stdout' in o: o['stdout'] = o['stdout'].split(' (')[0]\n"
        "    print(json.dumps(o, sort_keys=True))\n";
    const Result parsed = report_checks::python_over(PYTHON3_PATH, script, text);
    // A line that is not valid JSON, a blank one included, raises an exception in the script and
    // shows up here as a non-zero status, with Python's traceback as the message.
    EXPECT_EQ(parsed.exit_status, 0) << parsed.err;
    return lines_of(parsed.out);
}

TEST(RunnerEndToEnd, JsonLinesCarryEveryEventAndField) {
    // One worker keeps every "started" event directly in front of its result, so the list can be
    // compared in order. Ignored tests get both events too, but no exec_time. A test that should
    // have failed and did not carries a `message` in place of output. The suite totals agree with
    // the four tests: 2 failed, 1 passed, 1 ignored, and 10 filtered out of 14.
    const Result result = run_fixture(
        {"-Z", "unstable-options", "--format", "json", "--report-time", "--test-threads", "1",
         "--exact", "passes", "fails_check", "ignored_with_message", "expected_failure_passes"},
        {"MIRREL_TEST_UNSTABLE=1"});
    EXPECT_EQ(
        parsed_json_lines(result.out),
        (std::vector<std::string>{
            R"({"event": "started", "test_count": 4, "type": "suite"})",
            R"({"event": "started", "name": "expected_failure_passes", "type": "test"})",
            R"({"event": "failed", "exec_time": "T", "message": "test did not panic as expected", "name": "expected_failure_passes", "type": "test"})",
            R"({"event": "started", "name": "fails_check", "type": "test"})",
            R"({"event": "failed", "exec_time": "T", "name": "fails_check", "stdout": "\nthread 'fails_check'", "type": "test"})",
            R"({"event": "started", "name": "ignored_with_message", "type": "test"})",
            R"({"event": "ignored", "message": "waits for the network", "name": "ignored_with_message", "type": "test"})",
            R"({"event": "started", "name": "passes", "type": "test"})",
            R"({"event": "ok", "exec_time": "T", "name": "passes", "type": "test"})",
            R"({"event": "failed", "exec_time": "T", "failed": 2, "filtered_out": 10, "ignored": 1, "measured": 0, "passed": 1, "type": "suite"})",
        }));
    EXPECT_EQ(result.exit_status, 101);
}

// JSON leaves a passing test's output out unless --show-output asks for it; a failing test's is
// always there.
TEST(RunnerEndToEnd, JsonCarriesPassingOutputOnlyWithShowOutput) {
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "with --show-output" : "without --show-output");
        std::vector<std::string> args{"-Z",      "unstable-options",  "--format",        "json",
                                      "--exact", "prints_and_passes", "prints_and_fails"};
        if (show) args.push_back("--show-output");
        const std::vector<std::string> lines =
            parsed_json_lines(run_fixture(args, {"MIRREL_TEST_UNSTABLE=1"}).out);
        const std::string passed =
            show
                ? R"({"event": "ok", "name": "prints_and_passes", "stdout": "out line\nerr line\nlog line\n", "type": "test"})"
                : R"({"event": "ok", "name": "prints_and_passes", "type": "test"})";
        // No worker count is given, so the lines may come in any order; they are counted instead
        // of being looked up by position. A count of exactly 1 also rules out a result that is
        // reported twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), passed), 1)
            << testing::PrintToString(lines);
        // Only the start of the line is fixed, because the output of the failed test goes on with
        // its panic message. The \n in this raw string is a backslash and an n, as they stand in
        // the JSON text.
        const std::string failed_start =
            R"({"event": "failed", "name": "prints_and_fails", "stdout": "to stdout\nto stderr\n)";
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.starts_with(failed_start); }),
            1)
            << testing::PrintToString(lines);
    }
}

// Takes the document's text rather than a path, for reports that were read from standard output.
bool well_formed_xml(const std::string& document) {
    return report_checks::xml_well_formed(XMLLINT_PATH, document);
}

// Where programs read standard output (JSON, JUnit, any listing) the log-file warning goes to
// standard error on a line of its own; before a report for people it leads the report's first
// line, as written.
TEST(RunnerEndToEnd, StandardOutputStaysMachineReadableWithALogFile) {
    // How each output is judged. JSON must parse line by line, a JUnit document must be
    // well-formed XML, and plain listings must match to the byte. The last row shows that listing
    // with the junit format gives the plain listing, so it is not read as XML.
    enum class Reader { json_lines, xml, exact };
    const struct {
        std::vector<std::string> args;
        Reader reader;
        std::string exact_out;  // for Reader::exact
    } cases[] = {
        {{"-Z", "unstable-options", "--format", "json"}, Reader::json_lines, ""},
        {{"-Z", "unstable-options", "--format", "json", "--list"}, Reader::json_lines, ""},
        {{"-Z", "unstable-options", "--format", "junit"}, Reader::xml, ""},
        {{"--list", "--exact", "passes"}, Reader::exact, "passes: test\n\n1 test, 0 benchmarks\n"},
        {{"--list", "-q", "--exact", "passes"}, Reader::exact, "passes: test\n"},
        {{"-Z", "unstable-options", "--format", "junit", "--list", "--exact", "passes"},
         Reader::exact,
         "passes: test\n\n1 test, 0 benchmarks\n"},
    };
    const std::string log = child_process::temp_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Each command runs without and with a log file. Standard output has to pass the same
        // check both times, and the only difference allowed is the warning on standard error.
        for (const bool with_log : {false, true}) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--test-threads", "1", "--skip", "slow"});
            if (with_log) args.insert(args.end(), {"--logfile", log});
            const Result result = run_fixture(args, {"MIRREL_TEST_UNSTABLE=1"});
            EXPECT_EQ(result.err, with_log ? "warning: `--logfile` is deprecated\n" : "");
            switch (c.reader) {
                case Reader::json_lines:
                    // The parser would stop at the first line that is not JSON, so equal line
                    // counts mean that every line of standard output was parsed.
                    EXPECT_EQ(parsed_json_lines(result.out).size(), lines_of(result.out).size());
                    break;
                case Reader::xml:
                    EXPECT_TRUE(well_formed_xml(result.out)) << result.out;
                    break;
                case Reader::exact:
                    EXPECT_EQ(result.out, c.exact_out);
                    break;
            }
        }
    }
    // The counterpart for the two formats meant for people: here the warning belongs on standard
    // output, in front of the report, and standard error stays empty.
    for (const std::vector<std::string>& pretty :
         {std::vector<std::string>{}, std::vector<std::string>{"-q"}}) {
        std::vector<std::string> args = pretty;
        args.insert(args.end(), {"--exact", "passes", "--logfile", log});
        const Result result = run_fixture(args);
        EXPECT_TRUE(result.out.starts_with("warning: `--logfile` is deprecated\nrunning 1 test\n"))
            << result.out;
        EXPECT_EQ(result.err, "");
    }
    std::remove(log.c_str());
}

// A report or log file that cannot be written ends the run with the error alone: no summary,
// no suite end, no document that claims a result for tests that never ran. The log is a regular
// file (nothing else is taken for one) that the fixture may not write a byte into: its file size
// limit is 0, and SIGXFSZ ignored makes a write past it fail (EFBIG). That limit would stop its
// standard streams too, were they files: both go through a pipe to `cat`, which has no limit.
TEST(RunnerEndToEnd, AnOutputErrorLeavesNoSummaryBehind) {
    const std::string log = child_process::temp_path();
    const std::vector<std::string> gate = {"MIRREL_TEST_UNSTABLE=1"};
    const struct {
        std::vector<std::string> format;
        // Each format has its own way of claiming a result. For JSON these are the closing suite
        // events and the "passed" total; for JUnit even the opening of a suite is too much, since
        // the document may appear only when it can be whole.
        std::vector<std::string> absent;  // texts standard output must not hold
    } formats[] = {
        {{}, {"test result:"}},
        {{"-q"}, {"test result:"}},
        {{"-Z", "unstable-options", "--format", "json"},
         {R"("type": "suite", "event": "ok")", R"("type": "suite", "event": "failed")",
          R"("passed")"}},
        {{"-Z", "unstable-options", "--format", "junit"}, {"<testsuite"}},
    };
    for (const auto& f : formats) {
        // With one worker and with four, since the failing log write has to stop the run in either
        // arrangement.
        for (const char* threads : {"1", "4"}) {
            std::vector<std::string> args = f.format;
            args.insert(args.end(), {"--logfile", log, "--test-threads", threads});
            SCOPED_TRACE((f.format.empty() ? "pretty" : f.format.back()) + " " + threads);
            // In `sh -c` the first argument after the script becomes $0 and the others "$@", so
            // the fixture runs with its options intact. An ignored signal stays ignored across
            // exec, which is why the trap reaches the fixture. The parentheses keep the size limit
            // away from `cat`. The pipeline's own status would be that of `cat`, so the fixture's
            // is printed as the text "exit 101".
            args.insert(args.begin(), {"-c",
                                       "(ulimit -f 0; trap '' XFSZ; \"$0\" \"$@\" 2>&1; "
                                       "echo \"exit $?\") | cat",
                                       fixture});
            const Result result = run_program("/bin/sh", args, gate);
            // Standard output and standard error as one stream, then the fixture's status.
            const std::string& both = result.out;
            EXPECT_TRUE(
                both.ends_with("error: io error when listing tests: File too large\n"
                               "exit 101\n"))
                << both << result.err;
            for (const std::string& text : f.absent) {
                EXPECT_EQ(both.find(text), std::string::npos) << both;
            }
        }
    }
    std::remove(log.c_str());
}

TEST(RunnerEndToEnd, JsonListingDescribesEachTest) {
    const Result result =
        run_fixture({"-Z", "unstable-options", "--format", "json", "--list", "ignored"},
                    {"MIRREL_TEST_UNSTABLE=1"});
    // The word "ignored" is a substring filter that matches two tests, so four lines are due: the
    // discovery event, one line for each test, and the totals.
    const std::vector<std::string> lines = parsed_json_lines(result.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"event": "discovery", "type": "suite"})");
    // The back-reference \1 demands that end_line equals start_line without fixing the number, so
    // the registration may move within the fixture file. Its columns are fixed, so changing the
    // text of that line can break the match.
    EXPECT_TRUE(std::regex_match(
        lines[2],
        std::regex(
            R"(\{"end_col": 24, "end_line": (\d+), "event": "discovered", "ignore": true, )"
            R"("ignore_message": "waits for the network", "name": "ignored_with_message", )"
            R"("source_path": "unittests/fixtures/fixture_suite.cpp", "start_col": 4, "start_line": \1, "type": "test"\})")))
        << lines[2];
    EXPECT_EQ(
        lines[3],
        R"({"benchmarks": 0, "event": "completed", "ignored": 2, "tests": 2, "total": 2, "type": "suite"})");
}

TEST(RunnerEndToEnd, JsonAndJunitStayWellFormedWhateverANameHolds) {
    const std::vector<std::string> env = {"MIRREL_TEST_UNSTABLE=1",
                                          "RUNNER_FIXTURE_REGISTRY=markup"};
    const Result json = run_fixture({"-Z", "unstable-options", "--format", "json"}, env);
    const std::vector<std::string> lines = parsed_json_lines(json.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find(R"("name": "markup \"q\" <a&b> ]]> \u0001 \ufffd")"), std::string::npos)
        << lines[1];

    // The markup name is hard for XML as well: the quote, `<`, `&` and `]]>` all need escaping,
    // and XML 1.0 has no way to write the control character U+0001 at all. The main registry adds
    // multi-line failure messages and captured output.
    for (const std::string registry : {"markup", "main"}) {
        const Result junit =
            run_fixture({"-Z", "unstable-options", "--format", "junit"},
                        {"MIRREL_TEST_UNSTABLE=1", "RUNNER_FIXTURE_REGISTRY=" + registry});
        EXPECT_TRUE(well_formed_xml(junit.out)) << registry << ": " << junit.out;
        EXPECT_TRUE(junit.out.starts_with(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite "));
    }
}

// A failure carries the first line of its message and an ignored test its reason, as CI pages
// show them beside the test's name.
TEST(RunnerEndToEnd, JunitDocumentCountsAndFailures) {
    const Result result =
        run_fixture({"-Z", "unstable-options", "--format", "junit", "--test-threads", "1",
                     "--exact", "passes", "fails_check", "ignored_plain", "ignored_with_message"},
                    {"MIRREL_TEST_UNSTABLE=1"});
    // Times are replaced first; the second replacement then cuts the thread id and the source
    // position, up to the next `&` that begins an escaped line break. The `line` attributes are
    // compared as they are, so adding or removing lines above these registrations in
    // fixture_suite.cpp changes the expected numbers 75, 76, 78 and 79.
    const std::string out =
        std::regex_replace(result.out, std::regex(R"(time="\d+\.\d+")"), "time=\"T\"");
    EXPECT_EQ(
        std::regex_replace(out, std::regex(R"(\(\d+\) panicked at [^&]*)"), "(TID) panicked at L"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
        "<testsuite name=\"runner_fixture\" package=\"runner_fixture\" id=\"0\" errors=\"0\" "
        "failures=\"1\" tests=\"4\" skipped=\"2\">"
        "<testcase classname=\"runner_fixture\" name=\"fails_check\" time=\"T\" "
        "file=\"unittests/fixtures/fixture_suite.cpp\" line=\"75\">"
        "<failure type=\"assert\" message=\"assertion `left == right` failed\">&#10;thread "
        "&apos;fails_check&apos; (TID) panicked at L&#10;"
        "assertion `left == right` failed&#10;  left: 2&#10; right: 3&#10;note: run with "
        "`MIRREL_BACKTRACE=1` environment variable to display a backtrace&#10;</failure></testcase>"
        "<testcase classname=\"runner_fixture\" name=\"ignored_plain\" time=\"T\" "
        "file=\"unittests/fixtures/fixture_suite.cpp\" line=\"76\"><skipped/></testcase>"
        "<testcase classname=\"runner_fixture\" name=\"ignored_with_message\" time=\"T\" "
        "file=\"unittests/fixtures/fixture_suite.cpp\" line=\"78\">"
        "<skipped message=\"waits for the network\"/></testcase>"
        "<testcase classname=\"runner_fixture\" name=\"passes\" time=\"T\" "
        "file=\"unittests/fixtures/fixture_suite.cpp\" line=\"79\"/>"
        "<system-out/><system-err/></testsuite></testsuites>\n");
}

}  // namespace

namespace {

// What the terminal's own description says for a capability, as the terminfo tools print it.
std::string tput(const std::vector<std::string>& args) {
    // Asking the installed description keeps the expected colour sequences out of the test code.
    // `-T` names the terminal, so the answer does not depend on where the tests themselves run,
    // and it is the same name run_on_terminal gives the fixture.
    child_process::Spawn spawn;
    spawn.args = {TPUT_PATH, "-T", "xterm-256color"};
    spawn.args.insert(spawn.args.end(), args.begin(), args.end());
    return child_process::run(spawn).out;
}

// Why no pseudo-terminal can be opened here, if none can: a root without /dev/pts mounted (a
// minimal chroot, some containers). The tests that need one skip with this reason rather than
// fail on something the runner cannot change.
std::optional<std::string> why_no_terminal() {
    int master = -1;
    int slave = -1;
    // This is only a probe: both ends are closed again at once, and an empty result means that a
    // terminal is available. The reason is built from errno directly after the failed call, before
    // another call can change it.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return std::string("no pseudo-terminal can be opened here (is /dev/pts mounted?): ") +
               std::strerror(errno);
    }
    close(master);
    close(slave);
    return std::nullopt;
}

// Runs the fixture with its standard output on a pseudo-terminal and returns what the terminal
// received.
std::string run_on_terminal(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {fixture};
    argv.insert(argv.end(), args.begin(), args.end());
    // execve wants arrays of plain pointers ended by a null. These point into the strings of
    // `argv` and `env`, so both vectors must be complete before the pointers are taken and must
    // not change or go away before the exec. Building everything ahead of the fork leaves the
    // child nothing to allocate.
    std::vector<char*> c_argv;
    for (std::string& arg : argv) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    env.push_back("TERM=xterm-256color");
    std::vector<char*> envp;
    for (std::string& variable : env) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int master = -1;
    // The child starts with the new terminal as its standard input, output and error, so both
    // output streams arrive mixed in `received`. The terminal also turns each "\n" into "\r\n",
    // which is why the texts expected from it end that way.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        execve(c_argv[0], c_argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run or be flushed a second time.
        _exit(127);
    }
    std::string received;
    char buffer[4096];
    // A program that never closes the terminal is ended below, after two minutes.
    const auto give_up = std::chrono::steady_clock::now() + child_process::program_time_limit;
    for (;;) {
        pollfd readable{master, POLLIN, 0};
        // The time left is worked out anew on each round, so the limit covers the whole run. With
        // a fresh limit for every wait, a program that kept printing slowly could go on for ever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // Closing the master hangs up the terminal, so a program that is still writing to it loses its
    // other side before the wait. The wait then collects the child. Its status is not passed on:
    // callers get the text alone.
    close(master);
    int status = 0;
    child_process::wait_within(pid, status);
    return received;
}

TEST(RunnerColour, AutoColoursResultsOnATerminalWithItsOwnSequences) {
    if (const auto reason = why_no_terminal()) GTEST_SKIP() << *reason;
    const std::string green = tput({"setaf", "2"});
    const std::string red = tput({"setaf", "1"});
    const std::string reset = tput({"sgr0"});
    // With an empty colour sequence the searches below would look for plain text and say nothing
    // about colour, so the test stops here if the description gives none.
    ASSERT_FALSE(green.empty());
    const std::string coloured =
        run_on_terminal({"--test-threads", "1", "--exact", "passes", "fails_check"});
    EXPECT_NE(coloured.find("test passes ... " + green + "ok" + reset + "\r\n"), std::string::npos)
        << coloured;
    EXPECT_NE(coloured.find("test fails_check ... " + red + "FAILED" + reset), std::string::npos);
    EXPECT_NE(coloured.find("test result: " + red + "FAILED" + reset + ". 1 passed"),
              std::string::npos);

    // auto needs capture on; never wins over a terminal
    for (const char* plain_option : {"--nocapture", "--color=never"}) {
        // The plain result line and the absence of any escape character are both checked: the
        // first shows that the test really ran, the second that nothing was coloured anywhere in
        // the output.
        const std::string plain = run_on_terminal({plain_option, "--exact", "passes"});
        EXPECT_NE(plain.find("test passes ... ok\r\n"), std::string::npos) << plain;
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain_option;
    }
}

TEST(RunnerColour, AlwaysUsesTheTerminalDescriptionAndNeedsOne) {
    // Standard output is no terminal in this run, so the colour can come only from `--color
    // always`. Without TERM, or with a name that has no description, there is nothing to take
    // sequences from, and even `always` has to give plain text.
    child_process::Spawn spawn;
    spawn.args = {fixture, "--color", "always", "--exact", "passes"};
    spawn.env = {"TERM=xterm-256color"};
    EXPECT_NE(child_process::run(spawn).out.find("test passes ... " + tput({"setaf", "2"}) + "ok"),
              std::string::npos);
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, std::vector<std::string>{"TERM=no-such-terminal"}}) {
        spawn.env = env;
        EXPECT_EQ(child_process::run(spawn).out.find('\x1b'), std::string::npos);
    }
}

// Whatever a terminal description answers (no colour capability, an empty one, an empty reset),
// the report is either properly coloured or plain: never a stray sequence.
TEST(RunnerColour, ATerminalDescriptionWithoutWholeColoursGivesPlainText) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir_pattern[] = "/tmp/runner_terminfo_XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    const std::string dir = dir_pattern;
    const std::string source = dir + "/entries.src";
    // Three entries each lack part of what colouring needs, and the fourth is complete. That one
    // is the control: without it, a lookup that never read this directory would give plain text
    // for every name and pass. The stream closes at the end of the statement, so tic reads a
    // finished file.
    std::ofstream(source)
        << "mirrel-nosetaf|no colour capability,\n\tsgr0=\\E[m,\n"
           "mirrel-emptysetaf|an empty colour capability,\n\tsetaf=, sgr0=\\E[m,\n"
           "mirrel-emptysgr0|an empty reset,\n\tsetaf=\\E[3%p1%dm, sgr0=,\n"
           "mirrel-colour|both,\n\tsetaf=\\E[3%p1%dm, sgr0=\\E[m,\n";
    ASSERT_EQ(run_program(TIC_PATH, {"-x", "-o", dir, source}).exit_status, 0);
    auto run_with_term = [&](const std::string& term) {
        child_process::Spawn spawn;
        spawn.args = {fixture, "--color", "always", "--exact", "passes"};
        spawn.env = {"TERMINFO=" + dir, "TERM=" + term};
        return child_process::run(spawn);
    };
    for (const char* term : {"mirrel-nosetaf", "mirrel-emptysetaf", "mirrel-emptysgr0"}) {
        const Result result = run_with_term(term);
        EXPECT_EQ(result.exit_status, 0) << term;
        EXPECT_NE(result.out.find("test passes ... ok\n"), std::string::npos) << term;
        EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << term;
    }
    const Result coloured = run_with_term("mirrel-colour");
    // The complete entry's setaf is `\E[3%p1%dm`, in which %p1 pushes the parameter and %d prints
    // it. Green is colour 2, so the result is ESC [ 3 2 m, followed by the word and the entry's
    // own reset.
    EXPECT_NE(coloured.out.find("test passes ... \x1b[32mok\x1b[m\n"), std::string::npos)
        << coloured.out;
    std::filesystem::remove_all(dir);
}

// A description is anyone's file: one that divides INT_MIN by -1, asks for a field a billion
// characters wide, or is a FIFO nobody writes to must neither crash, spin nor block the run. Each
// run is bounded by `timeout`, so a reader that blocks fails here instead of hanging the suite.
TEST(RunnerColour, AHostileTerminalDescriptionNeverStopsTheRun) {
    char dir_pattern[] = "/tmp/runner_terminfo_XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    const std::string dir = dir_pattern;
    const std::string source = dir + "/entries.src";
    // In the first two entries %{2147483647}%~ inverts the bits of INT_MAX, giving -2147483648,
    // and %{0}%~ gives -1. Dividing these overflows a signed 32-bit integer, which on common
    // processors traps instead of returning a value. The result stays on the stack unprinted, and
    // the rest of the entry then writes an ordinary colour.
    std::ofstream(source) << "mirrel-divide|INT_MIN / -1,\n"
                             "\tsetaf=%{2147483647}%~%{0}%~%/\\E[3%p1%dm, sgr0=\\E[m,\n"
                             "mirrel-modulo|INT_MIN % -1,\n"
                             "\tsetaf=%{2147483647}%~%{0}%~%m\\E[3%p1%dm, sgr0=\\E[m,\n"
                             "mirrel-wide|a field a billion characters wide,\n"
                             "\tsetaf=\\E[3%p1%1000000000dm, sgr0=\\E[m,\n";
    ASSERT_EQ(run_program(TIC_PATH, {"-x", "-o", dir, source}).exit_status, 0);
    // Compiled descriptions lie in a subdirectory named after the first letter of the terminal's
    // name, so "mirrel-fifo" is looked for under "m". Opening a FIFO for reading normally waits
    // until somebody opens it for writing, and nobody does so here.
    std::filesystem::create_directories(dir + "/m");
    ASSERT_EQ(mkfifo((dir + "/m/mirrel-fifo").c_str(), 0600), 0);

    // The quotient and the remainder wrap, leaving a good colour; the others give plain text.
    const std::pair<const char*, const char*> cases[] = {
        {"mirrel-divide", "test passes ... \x1b[32mok\x1b[m\n"},
        {"mirrel-modulo", "test passes ... \x1b[32mok\x1b[m\n"},
        {"mirrel-wide", "test passes ... ok\n"},
        {"mirrel-fifo", "test passes ... ok\n"},
    };
    for (const auto& [term, result_line] : cases) {
        child_process::Spawn spawn;
        spawn.args = {TIMEOUT_PATH, "60", fixture, "--color", "always", "--exact", "passes"};
        spawn.env = {"TERMINFO=" + dir, std::string("TERM=") + term};
        // When `timeout` has to end the fixture it returns a status of its own instead of 0, so a
        // hang fails the first check below and the loop goes on to the next description.
        const Result result = child_process::run(spawn);
        EXPECT_EQ(result.exit_status, 0) << term;
        EXPECT_NE(result.out.find(result_line), std::string::npos) << term << "\n" << result.out;
    }
    std::filesystem::remove_all(dir);
}

TEST(RunnerColour, NoColorTurnsAutoOffButNotAlways) {
    if (const auto reason = why_no_terminal()) GTEST_SKIP() << *reason;
    // NO_COLOR counts only when it has a value: "NO_COLOR=1" switches off the automatic choice,
    // while "NO_COLOR=" leaves the colours on. An explicit `--color always` outranks the variable.
    EXPECT_EQ(run_on_terminal({"--exact", "passes"}, {"NO_COLOR=1"}).find('\x1b'),
              std::string::npos);
    EXPECT_NE(run_on_terminal({"--exact", "passes"}, {"NO_COLOR="}).find('\x1b'),
              std::string::npos);
    EXPECT_NE(
        run_on_terminal({"--color", "always", "--exact", "passes"}, {"NO_COLOR=1"}).find('\x1b'),
        std::string::npos);
}

// The parse suite, run whole as its users run it.
TEST(CliParseSuite, RunsAllCasesFiltersListsAndTerse) {
    const Result all = run_program(cli_parse, {});
    EXPECT_TRUE(std::regex_search(
        all.out, std::regex("\ntest result: ok\\. 43 passed; 0 failed; 0 ignored; 0 measured; 0 "
                            "filtered out; finished in \\d+\\.\\d\\ds\n\n$")))
        << all.out;
    EXPECT_EQ(all.exit_status, 0);

    const Result live = run_program(cli_parse, {"parse_live"});
    // The filter is a substring match: 15 names contain it, and the other 28 of the 43 count as
    // filtered out.
    EXPECT_EQ(result_lines(live.out).size(), 15u);
    EXPECT_NE(live.out.find("15 passed; 0 failed; 0 ignored; 0 measured; 28 filtered out"),
              std::string::npos);

    const Result listed = run_program(cli_parse, {"--list"});
    const std::vector<std::string> lines = lines_of(listed.out);
    // 43 tests, a blank line and the count line make 45, so index 42 is the last test. Adding a
    // case to the suite changes these numbers, and the totals in the other checks of this test
    // with them.
    ASSERT_EQ(lines.size(), 45u);
    EXPECT_EQ(lines.front(), "parse_ask_alias: test");
    EXPECT_EQ(lines[42], "reject_unknown_subcommand: test");
    EXPECT_EQ(lines[43], "");
    EXPECT_EQ(lines[44], "43 tests, 0 benchmarks");

    const Result terse = run_program(cli_parse, {"-q"});
    // 43 results stay below the row width of 87, so the single row of dots is never closed with a
    // running count.
    EXPECT_EQ(masked(terse.out), "\nrunning 43 tests\n" + std::string(43, '.') +
                                     "\ntest result: ok. 43 passed; 0 failed; 0 ignored; 0 "
                                     "measured; 0 filtered out; finished in T.TTs\n\n");
    EXPECT_EQ(terse.exit_status, 0);
}

}  // namespace
