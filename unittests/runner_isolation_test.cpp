// Tests in child processes: the crash fixture and the ordinary fixture run as processes, with and
// without isolation; the choice of the mode and the record a child reports through.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "execute/execute.hpp"
#include "invoke/child_outcome.hpp"
#include "options/options.hpp"
#include "support/child_process.hpp"
#include "support/masked_report.hpp"
#include "support/report_checks.hpp"
#ifdef __linux__
#include "support/background_process_posix.hpp"
#endif

namespace {

using child_process::Result;

const std::string crash_fixture = RUNNER_CRASH_FIXTURE_PATH;
const std::string c_string_fixture = C_STRING_FIXTURE_PATH;
const std::string fixture = RUNNER_FIXTURE_PATH;

Result run(const std::string& program, const std::vector<std::string>& args,
           std::vector<std::string> env = {});

// What differs between the platforms: how a crash ends a process and how that is told, the line
// end of the shell's echo, and the tools at hand to check a JSON or JUnit report.
struct InProcessCrash {
    const char* test;
    const char* signal;  // as the crash note names it
    int exit_status;
};

#ifdef _WIN32
const std::string bad_access_cause = "crashed with exception 0xC0000005 (access violation)";
// Under Wine a process takes a few hundred milliseconds to start.
const std::string slow_threshold_ms = "800";
// The C runtime numbers its signals in its own way.
const std::string abort_cause = "killed by signal 22 (SIGABRT)";
const std::string shell_line_end = "\r\n";
// Wine ends a thread that overflows its stack by rules of its own: a runner's process hangs, a
// child ends with whatever status Wine picks. Only that the overflow fails its test alone is
// checked there.
const bool stack_overflow_checked_in_process = false;
const std::string stack_overflow_cause;
// The C runtime runs exit hooks without the status exit() was given.
const bool exit_status_told = false;
const InProcessCrash in_process_crashes[] = {
    {"segfaults", "11 (SIGSEGV)", static_cast<int>(0xC0000005)},
    {"aborts", "22 (SIGABRT)", 3},
    {"terminates", "22 (SIGABRT)", 3},
};

// No Python or xmllint runs as a Windows program: the JSON stream is read line by line with
// patterns, which still tells a stream that crash output broke into.
std::string json_summary(const std::string& json) {
    std::istringstream lines(json);
    std::string line, failed, segfault_message, end;
    std::vector<std::string> names;
    const std::regex object(R"(^\{.*\}$)");
    const std::regex failure(R"#("name": "([^"]+)", "event": "failed")#");
    const std::regex message(R"#("name": "segfaults".*"message": "([^"]*)")#");
    const std::regex suite_end(
        R"#(^\{ "type": "suite", "event": "(\w+)", "passed": (\d+), "failed": (\d+),)#");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, object)) return "not a JSON object per line: " + line;
        if (std::regex_search(line, match, failure)) names.push_back(match[1]);
        if (std::regex_search(line, match, message)) segfault_message = match[1];
        if (std::regex_search(line, match, suite_end))
            end = "suite " + std::string(match[1]) + " " + std::string(match[2]) + " " +
                  std::string(match[3]);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) failed += (failed.empty() ? "" : " ") + name;
    return failed + "\n" + segfault_message + "\n" + end + "\n";
}

bool junit_is_well_formed(const std::string& xml) {
    return xml.starts_with("<?xml") && xml.ends_with("</testsuites>\n");
}
#else
const std::string bad_access_cause = "killed by signal 11 (SIGSEGV)";
const std::string slow_threshold_ms = "100";
const std::string abort_cause = "killed by signal 6 (SIGABRT)";
const std::string shell_line_end = "\n";
const bool stack_overflow_checked_in_process = true;
const std::string stack_overflow_cause = "killed by signal 11 (SIGSEGV)";
// glibc tells an exit hook the status that exit() was given; quick_exit's hooks never learn it.
#if defined(__GLIBC__)
const bool exit_status_told = true;
#else
const bool exit_status_told = false;
#endif
const InProcessCrash in_process_crashes[] = {
    {"segfaults", "11 (SIGSEGV)", -1},  // -1: ended by the signal
    {"aborts", "6 (SIGABRT)", -1},
    {"terminates", "6 (SIGABRT)", -1},
};

std::string json_summary(const std::string& json) {
    const std::string script =
        "import json,sys\n"
        "events = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8')]\n"
        "failed = sorted(e['name'] for e in events if e.get('event') == 'failed' and 'name' in e)\n"
        "print(' '.join(failed))\n"
        "print(next(e['message'] for e in events if e.get('name') == 'segfaults' and 'message' in "
        "e))\n"
        "end = events[-1]\n"
        "print(end['type'], end['event'], end['passed'], end['failed'])\n";
    const Result parsed = report_checks::python_over(PYTHON3_PATH, script, json);
    return parsed.out + parsed.err;
}

bool junit_is_well_formed(const std::string& xml) {
    return report_checks::xml_well_formed(XMLLINT_PATH, xml);
}
#endif

// Sanitizers would otherwise catch the crashes themselves and exit with a status of their own.
Result run(const std::string& program, const std::vector<std::string>& args,
           std::vector<std::string> env) {
    env.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigill=0:detect_leaks=0");
    return child_process::run_program(program, args, env);
}

Result run_isolated(const std::string& program, std::vector<std::string> args,
                    std::vector<std::string> env = {}) {
    env.push_back("MIRREL_TEST_ISOLATE=1");
    return run(program, std::move(args), std::move(env));
}

// Masked as any report, and the bulk output of prints_much shortened to its first and last line.
std::string masked_isolated(const std::string& text) {
    return std::regex_replace(masked(text), std::regex(R"(0000 x+\n(\d{4} x+\n)*3999 x+\n)"),
                              "0000 x...\n...\n3999 x...\n");
}

const std::string isolated_crash_report = R"(
running 9 tests
test aborts ... FAILED
test calls_exit ... FAILED
test fails_check ... FAILED
test passes ... ok
test printf_then_fails ... FAILED
test prints_much ... ok
test segfaults ... FAILED
test starts_a_program ... ok
test terminates ... FAILED

failures:

---- aborts stdout ----
note: )" + abort_cause + R"(

---- calls_exit stdout ----
note: exited with status 3 before the test finished

---- fails_check stdout ----

thread 'fails_check' (TID) panicked at unittests/fixtures/crash_fixture.cpp:41:COL:
assertion `left == right` failed
  left: "left"
 right: "right"
note: run with `MIRREL_BACKTRACE=1` environment variable to display a backtrace

---- printf_then_fails stdout ----
printed with printf
and to stderr

thread 'printf_then_fails' (TID) panicked at unittests/fixtures/crash_fixture.cpp:51:COL:
assertion failed: 1 + 1 == 3
  left: 2
  right: 3

---- segfaults stdout ----
note: )" + bad_access_cause + R"(

---- terminates stdout ----
terminate called without an active exception
note: )" + abort_cause + R"(


failures:
    aborts
    calls_exit
    fails_check
    printf_then_fails
    segfaults
    terminates

test result: FAILED. 3 passed; 6 failed; 0 ignored; 0 measured; 0 filtered out; finished in T.TTs

)";

TEST(RunnerIsolation, EachCrashFailsOnlyItsOwnTestWithItsCause) {
    const Result result = run_isolated(crash_fixture, {"--test-threads", "1"});
    EXPECT_EQ(masked_isolated(result.out), isolated_crash_report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 101);
}

TEST(RunnerIsolation, OutputBelowTheStreamsIsCapturedWhole) {
    const Result result = run_isolated(
        crash_fixture, {"--show-output", "--exact", "prints_much", "starts_a_program"});
    EXPECT_NE(result.out.find("---- prints_much stdout ----\n0000 " + std::string(60, 'x') + "\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("\n3999 " + std::string(60, 'x') + "\n\n"), std::string::npos);
    EXPECT_NE(result.out.find("---- starts_a_program stdout ----\nfrom a child program" +
                              shell_line_end + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.exit_status, 0);
}

TEST(RunnerIsolation, WithoutCaptureChildrenWriteToTheConsole) {
    const Result result =
        run_isolated(crash_fixture, {"--no-capture", "--test-threads", "1", "printf_then_fails"});
    EXPECT_NE(result.out.find("test printf_then_fails ... printed with printf\nFAILED\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(result.err.starts_with("and to stderr\n\nthread 'printf_then_fails' ("))
        << result.err;
}

// The ordinary fixture reads the same in both modes, whatever the kind of result, as a whole
// report and with several workers.
TEST(RunnerIsolation, EveryReportReadsTheSameInBothModes) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--test-threads", "1", "--skip", "slow"},
             {"-q", "--test-threads", "1", "--skip", "slow", "--show-output"},
             {"--test-threads", "1", "-Z", "unstable-options", "--format", "json", "--skip",
              "slow"},
             {"--test-threads", "1", "-Z", "unstable-options", "--format", "junit", "--skip",
              "slow"},
             {"--test-threads", "1", "-Z", "unstable-options", "--fail-fast"},
             {"--test-threads", "1", "-Z", "unstable-options", "--shuffle-seed", "3", "--skip",
              "slow"},
         }) {
        const std::vector<std::string> env = {"MIRREL_TEST_UNSTABLE=1"};
        auto timeless = [](const std::string& text) {
            std::string out = masked_isolated(text);
            out =
                std::regex_replace(out, std::regex(R"("exec_time": [0-9.]+)"), "\"exec_time\": T");
            return std::regex_replace(out, std::regex(R"(time="[0-9.]+")"), "time=\"T\"");
        };
        const Result threads = run(fixture, args, env);
        const Result children = run_isolated(fixture, args, env);
        EXPECT_EQ(timeless(children.out), timeless(threads.out)) << args[2];
        EXPECT_EQ(children.exit_status, threads.exit_status);
    }
}

// A C string compares by the text it points at, and a null one fails its own test, showing
// `null`, where reading it as text would end the whole run: in a thread as in a child.
TEST(RunnerIsolation, NullCStringFailsOnlyItsOwnTestInBothModes) {
    const std::string report = R"(
running 3 tests
test null_c_string_fails ... FAILED
test owned_c_string_equals_its_literal ... ok
test runs_after_the_null_one ... ok

failures:

---- null_c_string_fails stdout ----

thread 'null_c_string_fails' (TID) panicked at unittests/fixtures/c_string_fixture.cpp:10:COL:
assertion `left == right` failed
  left: null
 right: "abc"
note: run with `MIRREL_BACKTRACE=1` environment variable to display a backtrace


failures:
    null_c_string_fails

test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in T.TTs

)";
    for (const bool isolated : {false, true}) {
        const std::vector<std::string> args = {"--test-threads", "1"};
        const Result result =
            isolated ? run_isolated(c_string_fixture, args) : run(c_string_fixture, args);
        EXPECT_EQ(masked(result.out), report) << (isolated ? "in children" : "in threads");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_status, 101);
    }
}

// More children at once than one wait of the system can watch (64 on Windows).
TEST(RunnerIsolation, ManyChildrenRunAtOnce) {
    const Result result =
        run_isolated(fixture, {"-q", "--test-threads", "80"}, {"RUNNER_FIXTURE_REGISTRY=many"});
    EXPECT_NE(result.out.find("\nfailures:\n    many_100\n\ntest result: FAILED. 179 passed; 1 "
                              "failed; 0 ignored; 0 measured; 0 filtered out;"),
              std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.exit_status, 101);
}

// The slow test alone: a test that is quick elsewhere may pass the 100 ms notice as the first
// child of a loaded machine under a sanitizer (its time counts the template's start), and the two
// reports would differ for no fault of the runner.
TEST(RunnerIsolation, SlowChildIsAnnouncedOnceAsAThreadWouldBe) {
    const std::vector<std::string> args = {"--test-threads", "1", "--exact", "slow"};
    const std::vector<std::string> env = {"RUNNER_FIXTURE_SLOW_MS=" + slow_threshold_ms};
    const Result threads = run(fixture, args, env);
    const Result children = run_isolated(fixture, args, env);
    EXPECT_NE(threads.out.find("has been running for over"), std::string::npos) << threads.out;
    EXPECT_EQ(masked_isolated(children.out), masked_isolated(threads.out));
}

TEST(RunnerIsolation, JsonAndJunitStayWholeWhenTestsCrash) {
    const std::vector<std::string> env = {"MIRREL_TEST_UNSTABLE=1"};
    const Result json =
        run_isolated(crash_fixture, {"-Z", "unstable-options", "--format", "json"}, env);
    EXPECT_EQ(json_summary(json.out),
              "aborts calls_exit fails_check printf_then_fails segfaults terminates\n" +
                  bad_access_cause + "\n" + "suite failed 3 6\n")
        << json.out;
    EXPECT_EQ(json.exit_status, 101);

    const Result junit =
        run_isolated(crash_fixture, {"-Z", "unstable-options", "--format", "junit"}, env);
    EXPECT_TRUE(junit_is_well_formed(junit.out)) << junit.out;
    EXPECT_NE(junit.out.find("failures=\"6\" tests=\"9\""), std::string::npos) << junit.out;
}

// In the runner's own process a crash ends the run; the note names the test that was running.
TEST(RunnerIsolation, InProcessCrashNamesTheTestAndTheWayOut) {
    for (const InProcessCrash& c : in_process_crashes) {
        for (const char* threads : {"1", "2"}) {
            const Result result =
                run(crash_fixture, {"--exact", "passes", c.test, "--test-threads", threads});
            EXPECT_EQ(result.exit_status, c.exit_status) << c.test;
            EXPECT_NE(
                result.err.find(std::string("fatal signal ") + c.signal + " in test " + c.test +
                                "; re-run with MIRREL_TEST_ISOLATE=1 to run each test in a "
                                "process of its own\n"),
                std::string::npos)
                << c.test << ": " << result.err;
        }
    }
}

// A test that calls exit or quick_exit in the runner's own process ends it with its own status, but
// the note names it and the reports end whole: the test fails with the exit as its cause (and what
// it printed), a test still running on another thread has no result, and the summary follows.
TEST(RunnerIsolation, InProcessExitNamesTheTestAndTheReportsEndWhole) {
    auto with_status = [](int status) {
        return exit_status_told ? " with status " + std::to_string(status) : std::string();
    };
    const struct {
        std::string test;
        int status;
        std::string note;     // as on standard error, before "; re-run with ..."
        std::string did;      // what the process did, as a test's failure note tells it
        std::string printed;  // what the test wrote before it exited
    } exits[] = {
        {"prints_then_exits", 5, "exit" + with_status(5) + " in test prints_then_exits",
         "exited" + with_status(5), "the configuration is missing\n"},
        // A thread of the test's own exits: no test runs on it, the running ones are named.
        {"exits_from_a_thread", 6, "exit" + with_status(6) + " while running exits_from_a_thread",
         "exited" + with_status(6), ""},
#if !defined(_WIN32) || defined(_UCRT)  // the crash fixture has a quick_exit case
        {"quick_exits", 4, "quick_exit in test quick_exits", "called quick_exit", ""},
#endif
    };
    // The crash fixture has thirteen cases with CRASH_FIXTURE_EXITS set (twelve without
    // quick_exit); all but the one selected are filtered out.
    const std::size_t others = std::size(exits) == 3 ? 12 : 11;
    const std::vector<std::string> env = {"CRASH_FIXTURE_EXITS=1", "MIRREL_TEST_UNSTABLE=1"};
    for (const auto& c : exits) {
        SCOPED_TRACE(c.test);
        const std::string cause = c.did + " before the test finished";
        const Result pretty = run(crash_fixture, {"--exact", c.test, "--test-threads", "1"}, env);
        EXPECT_EQ(pretty.exit_status, c.status);
        EXPECT_EQ(pretty.err, c.note +
                                  "; re-run with MIRREL_TEST_ISOLATE=1 to run each test in a "
                                  "process of its own\n");
        EXPECT_EQ(masked(pretty.out),
                  "\nrunning 1 test\ntest " + c.test + " ... FAILED\n\nfailures:\n\n---- " +
                      c.test + " stdout ----\n" + c.printed + "note: " + cause +
                      "\n\n\nfailures:\n    " + c.test +
                      "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
                      std::to_string(others) + " filtered out; finished in T.TTs\n\n");

        // With a test still running on another thread: it fails for want of a result.
        const Result json = run(crash_fixture,
                                {"--exact", "waits_ten_seconds", c.test, "--test-threads", "2",
                                 "-Z", "unstable-options", "--format", "json"},
                                env);
        EXPECT_EQ(json.exit_status, c.status);
        const std::string stdout_field =
            c.printed.empty() ? "" : "\"stdout\": \"the configuration is missing\\n\", ";
        EXPECT_NE(json.out.find("\"name\": \"" + c.test + "\", \"event\": \"failed\", " +
                                stdout_field + "\"message\": \"" + cause + "\""),
                  std::string::npos)
            << json.out;
        // Which test exited is known only when a test's own thread did.
        const std::string bystander_cause =
            c.test == "exits_from_a_thread"
                ? cause
                : "no result: the process " + c.did + " in test " + c.test;
        EXPECT_NE(json.out.find("\"name\": \"waits_ten_seconds\", \"event\": \"failed\", "
                                "\"message\": \"" +
                                bystander_cause + "\""),
                  std::string::npos)
            << json.out;
        const std::size_t last_line = json.out.rfind('\n', json.out.size() - 2);
        EXPECT_TRUE(json.out.ends_with("\n") &&
                    json.out.substr(last_line + 1)
                        .starts_with("{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": "))
            << json.out;

        const Result junit = run(crash_fixture,
                                 {"--exact", c.test, "passes", "--test-threads", "1", "-Z",
                                  "unstable-options", "--format", "junit"},
                                 env);
        EXPECT_EQ(junit.exit_status, c.status);
        EXPECT_TRUE(junit_is_well_formed(junit.out)) << junit.out;
        EXPECT_NE(junit.out.find("<failure type=\"assert\" message=\"" + cause + "\">"),
                  std::string::npos)
            << junit.out;
    }
}

// The note is written on a stack of its own, so a test that used up its thread's stack is named
// too; in a child process the overflow fails only that test. Sanitizers take the overflow over
// themselves (and end the process their own way), so this runs in builds without them.
TEST(RunnerIsolation, StackOverflowIsNamedInProcessAndFailsOnlyItsTestInAChild) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers handle stack overflows themselves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "sanitizers handle stack overflows themselves";
#endif
#endif
    for (const char* threads : {"1", "2"}) {
        if (!stack_overflow_checked_in_process) break;
        const Result result =
            run(crash_fixture, {"--exact", "overflows_stack", "--test-threads", threads},
                {"CRASH_FIXTURE_OVERFLOW=1"});
        EXPECT_EQ(result.exit_status, -1) << threads;
        EXPECT_NE(result.err.find("fatal signal 11 (SIGSEGV) in test overflows_stack; re-run with "
                                  "MIRREL_TEST_ISOLATE=1"),
                  std::string::npos)
            << threads << ": " << result.err;
    }
    const Result isolated = run_isolated(crash_fixture, {"--exact", "overflows_stack", "passes"},
                                         {"CRASH_FIXTURE_OVERFLOW=1"});
    EXPECT_EQ(isolated.exit_status, 101);
    EXPECT_NE(isolated.out.find("test overflows_stack ... FAILED\n"), std::string::npos)
        << isolated.out;
    EXPECT_NE(isolated.out.find("note: " + stack_overflow_cause), std::string::npos)
        << isolated.out;
    EXPECT_NE(isolated.out.find("1 passed; 1 failed"), std::string::npos) << isolated.out;
}

// Two tests of one name (each file's tests are its own): each child runs the one it was started
// for, so both modes count the same.
TEST(RunnerIsolation, TestsSharingANameEachRunThemselves) {
    const std::vector<std::string> env = {"RUNNER_FIXTURE_REGISTRY=twins"};
    for (const Result& result : {run(fixture, {"--test-threads", "1"}, env),
                                 run_isolated(fixture, {"--test-threads", "1"}, env)}) {
        EXPECT_NE(result.out.find("test result: FAILED. 1 passed; 1 failed;"), std::string::npos)
            << result.out << result.err;
        EXPECT_EQ(result.exit_status, 101);
    }
}

#ifndef _WIN32
// A child runs the registry entry at the position it is given, and only when that entry carries
// the name it was started with. Its record goes to the channel named, here standard error, with
// its runner's process id (this one) and no image descriptor.
TEST(RunnerIsolation, ChildRunsOnlyTheEntryItWasStartedFor) {
    const struct {
        const char* position;  // nullptr: not given
        const char* name;
        int exit_status;
        const char* failure;  // the record's failure message, or the error on refusal
    } rows[] = {
        {"7", "passes", 0, ""},
        {"4", "fails_check", 0, "assertion `left == right` failed"},
        {"4", "passes", 101,
         "error: the test `passes` was asked for at position 4, which holds `fails_check`\n"},
        {"14", "passes", 101,
         "error: the test `passes` was asked for at position `14`, which this program's 14 tests "
         "do not have\n"},
        {"x", "passes", 101,
         "error: the test `passes` was asked for at position `x`, which this program's 14 tests "
         "do not have\n"},
        {nullptr, "passes", 101,
         "error: the test `passes` was asked for without its position in the registry\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> env = {"MIRREL_TEST_CHILD_REPORT=2," + std::to_string(getpid()) +
                                        ",-1"};
        if (row.position != nullptr)
            env.push_back(std::string("MIRREL_TEST_CHILD_ENTRY=") + row.position);
        const Result result = run(fixture, {row.name}, env);
        const std::string label = std::string(row.position ? row.position : "-") + " " + row.name;
        EXPECT_EQ(result.exit_status, row.exit_status) << label << ": " << result.err;
        if (row.exit_status != 0) {
            EXPECT_EQ(result.err, row.failure) << label;
            continue;
        }
        const auto outcome = runner::decode_child_outcome(result.err);
        ASSERT_TRUE(outcome.has_value()) << label << ": " << result.err;
        EXPECT_EQ(outcome->failure ? outcome->failure->message.substr(0, 32) : "", row.failure)
            << label;
    }
}
#endif

#ifdef __linux__
// Processes a test leaves, and the runner started in the background so that it can be signalled.
namespace processes {

const std::string fixture = RUNNER_PROCESS_FIXTURE_PATH;

using namespace background;

}  // namespace processes

// A test whose forked copy returns, exits or aborts is run and reported once, by the process the
// run belongs to, in a child process and in the runner's own (on a worker thread or on its main
// thread): the copy writes no report and no note, and removes none of the run's files.
TEST(RunnerIsolation, ForkedCopyOfATestNeitherRunsNorReportsAnything) {
    const std::vector<std::vector<std::string>> envs = {
        {"MIRREL_TEST_ISOLATE=1"}, {}, {"PROCESS_FIXTURE_NO_THREADS=1"}};
    for (std::vector<std::string> env : envs) {
        for (const char* threads : {"1", "2"}) {
            const std::string label = (env.empty() ? "threads" : env[0]) + " " + threads;
            const processes::FixtureDir dir;
            env.push_back("XML_OUTPUT_FILE=" + dir / "junit.xml");
            const Result result =
                run(processes::fixture,
                    {"--exact", "forks_and_returns", "forks_and_the_copy_exits",
                     "forks_and_the_copy_aborts", "passes", "--test-threads", threads},
                    env);
            env.pop_back();
            EXPECT_EQ(result.out.find("test result:"), result.out.rfind("test result:"))
                << label << result.out;
            EXPECT_NE(result.out.find("test result: ok. 4 passed; 0 failed;"), std::string::npos)
                << label << result.out;
            EXPECT_EQ(result.err, "") << label;
            EXPECT_EQ(result.exit_status, 0) << label;
            EXPECT_NE(processes::read_file(dir / "junit.xml").find("tests=\"4\""),
                      std::string::npos)
                << label;
        }
    }
}

// What a test starts finds SIGPIPE at its default and no signal blocked, whether the test runs on
// a thread of the runner (which must survive a closed standard output), on the runner's own
// thread, in a child forked from the template or in one started afresh; also when the run was
// started by a program that ignored and blocked SIGPIPE (as Python leaves it across exec).
TEST(RunnerIsolation, ProgramsATestStartsSeeTheDefaultSignalsInEveryMode) {
    const std::vector<std::vector<std::string>> envs = {
        {},
        {"PROCESS_FIXTURE_NO_THREADS=1"},
        {"MIRREL_TEST_ISOLATE=1"},
        {"MIRREL_TEST_ISOLATE=1", "PROCESS_FIXTURE_EARLY_THREAD=1"}};
    const std::string ignoring_caller =
        "import os, signal, sys\n"
        "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGPIPE})\n"
        "signal.signal(signal.SIGPIPE, signal.SIG_IGN)\n"
        "os.execv(sys.argv[1], sys.argv[1:])\n";
    const std::vector<std::string> args = {"--exact", "starts_programs_with_default_signals"};
    for (const std::vector<std::string>& env : envs) {
        for (const bool through_caller : {false, true}) {
            const std::string label =
                (env.empty() ? "threads" : env.back()) + (through_caller ? " (ignored)" : "");
            std::vector<std::string> caller_args = {"-c", ignoring_caller, processes::fixture};
            caller_args.insert(caller_args.end(), args.begin(), args.end());
            const Result result = through_caller ? run(PYTHON3_PATH, caller_args, env)
                                                 : run(processes::fixture, args, env);
            EXPECT_NE(result.out.find("test result: ok. 1 passed;"), std::string::npos)
                << label << result.out;
            EXPECT_EQ(result.exit_status, 0) << label;
        }
    }
}

// A test whose program outlives it, holding its output open, ends when its process does: also
// where pidfd_open is refused (older kernels, seccomp, valgrind). The program is ended with its
// test rather than waited for: it is gone when the run is over.
TEST(RunnerIsolation, ATestEndsWithItsProcessWhateverItLeftRunning) {
    for (const bool without_pidfd : {false, true}) {
        const processes::FixtureDir dir;
        processes::Background runner(
            {processes::fixture, "--exact", "leaves_a_program_running", "passes"},
            {"MIRREL_TEST_ISOLATE=1", "PROCESS_FIXTURE_DIR=" + dir.path}, without_pidfd);
        const int status = runner.wait();
        const pid_t left = processes::pid_at(processes::read_file(dir / "left_running"), 0);
        EXPECT_TRUE(left > 0 && !processes::running(left)) << without_pidfd;
        if (left > 0) kill(left, SIGKILL);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << without_pidfd << " " << status;
        EXPECT_NE(processes::read_file(runner.out_path).find("test result: ok. 2 passed;"),
                  std::string::npos)
            << processes::read_file(runner.out_path);
    }
}

// Interrupted, terminated or hung up, the runner ends every child with what the child started,
// then itself by the same signal, its log file in whole lines. Killed outright, it cannot: its
// children end with it all the same.
TEST(RunnerIsolation, SignalsEndTheRunnerWithItsChildren) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        const processes::FixtureDir dir;
        processes::Background runner({processes::fixture, "--test-threads", "2", "--logfile",
                                      dir / "log", "--exact", "blocks_until_released", "passes"},
                                     {"MIRREL_TEST_ISOLATE=1", "PROCESS_FIXTURE_DIR=" + dir.path});
        const std::string pids = processes::wait_for_line(dir / "pids");
        ASSERT_FALSE(pids.empty()) << signal;
        ASSERT_FALSE(processes::wait_for_line(dir / "log", "ok passes\n").empty()) << signal;
        const pid_t child = processes::pid_at(pids, 0), grandchild = processes::pid_at(pids, 1);
        kill(runner.pid, signal);
        const int status = runner.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
        EXPECT_TRUE(processes::ends_soon(child)) << signal;
        if (signal != SIGKILL) {
            EXPECT_TRUE(processes::ends_soon(grandchild)) << signal;
        }
        EXPECT_EQ(processes::read_file(dir / "log"), "ok passes\n") << signal;
        kill(child, SIGKILL);
        kill(grandchild, SIGKILL);
    }
}

// A rebuild while the run goes on (the program's file replaced) does not reach its children.
TEST(RunnerIsolation, ChildrenRunTheImageTheRunStartedWith) {
    const processes::FixtureDir dir;
    const std::string program = dir / "tests";
    std::filesystem::copy_file(processes::fixture, program);
    processes::Background runner(
        {program, "--test-threads", "1", "--exact", "blocks_until_released", "passes"},
        {"MIRREL_TEST_ISOLATE=1", "PROCESS_FIXTURE_DIR=" + dir.path});
    ASSERT_FALSE(processes::wait_for_line(dir / "pids").empty());
    std::ofstream(dir / "rebuilt") << "#!/bin/sh\nexit 7\n";
    std::filesystem::permissions(dir / "rebuilt", std::filesystem::perms::owner_all);
    std::filesystem::rename(dir / "rebuilt", program);
    std::ofstream(dir / "release") << "";
    const int status = runner.wait();
    const std::string out = processes::read_file(runner.out_path);
    EXPECT_NE(out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos) << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With few descriptors to be had, a child that cannot be started yet waits while others run; with
// none running, its test fails. The descriptors this process was started with (a test driver's)
// are closed first, so that the limit alone decides.
TEST(RunnerIsolation, StartsWaitForDescriptorsWhileChildrenRun) {
    const char* close_inherited = "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ";
    const struct {
        const char* limit;
        const char* summary;
    } rows[] = {
        {"16", "test result: FAILED. 179 passed; 1 failed;"},
        // Too few for a child's pipes beside the runner's own descriptors (its wake-up pipe, the
        // template's socket and image), with two left for the sanitizers, which probe memory
        // through a pipe of their own.
        {"10", "test result: FAILED. 0 passed; 180 failed;"},
    };
    for (const auto& row : rows) {
        const Result result = run_isolated(
            "/bin/sh",
            {"-c",
             std::string(close_inherited) + "ulimit -n " + row.limit + " && exec \"$0\" \"$@\"",
             fixture, "-q", "--test-threads", "80"},
            {"RUNNER_FIXTURE_REGISTRY=many"});
        EXPECT_NE(result.out.find(row.summary), std::string::npos) << row.limit << result.out;
        const bool none_started = std::string(row.limit) == "10";
        EXPECT_EQ(result.out.find("could not be started: cannot create a pipe: Too many open "
                                  "files") != std::string::npos,
                  none_started)
            << row.limit;
        EXPECT_EQ(result.exit_status, 101);
    }
}
#endif

TEST(RunnerIsolation, ModeFollowsTheVariableTheBuildAndTheForceFlag) {
    const struct {
        bool isolate;
        bool force_in_process;
        bool can_unwind;
        bool isolated;
    } rows[] = {
        {false, false, true, false}, {true, false, true, true},   {false, false, false, true},
        {true, true, true, false},   {false, true, false, false}, {true, false, false, true},
    };
    for (const auto& row : rows) {
        runner::Options options;
        options.environment.isolate = row.isolate;
        options.force_run_in_process = row.force_in_process;
        EXPECT_EQ(runner::isolates_tests(options, row.can_unwind), row.isolated)
            << row.isolate << row.force_in_process << row.can_unwind;
    }
    for (const auto& [value, isolate] : std::vector<std::pair<const char*, bool>>{
             {nullptr, false}, {"0", false}, {"1", true}, {"", true}, {"yes", true}}) {
        const runner::Environment env =
            [set = value](std::string_view name) -> std::optional<std::string> {
            if (name == "MIRREL_TEST_ISOLATE" && set != nullptr) return std::string(set);
            return std::nullopt;
        };
        const auto parsed = runner::parse_command_line({"tests"}, runner::read_environment(env), 1);
        ASSERT_TRUE(parsed && std::holds_alternative<runner::Options>(*parsed));
        EXPECT_EQ(std::get<runner::Options>(*parsed).environment.isolate, isolate)
            << (value ? value : "unset");
    }
}

TEST(RunnerIsolation, ChildRecordsSurviveAnyBytesAndRefuseCutOnes) {
    runner::ChildFailure failure;
    failure.message = std::string("a\nmessage with end 0:\n and \0 bytes", 34);
    failure.file = "tests/x.cpp";
    failure.line = 12;
    failure.column = 5;
    failure.thread_id = 4242;
    failure.trace = "stack backtrace:\n   0: f\n";
    runner::ChildFailure returned;
    returned.message = "returned";
    returned.returned = true;
    for (const runner::ChildOutcome& outcome :
         {runner::ChildOutcome{std::chrono::nanoseconds(123), std::nullopt},
          runner::ChildOutcome{std::chrono::nanoseconds(5), failure},
          runner::ChildOutcome{std::chrono::nanoseconds(0), returned}}) {
        const std::string bytes = runner::encode_child_outcome(outcome);
        EXPECT_EQ(runner::decode_child_outcome(bytes), outcome);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            EXPECT_FALSE(runner::decode_child_outcome(bytes.substr(0, cut)).has_value()) << cut;
        }
        EXPECT_FALSE(runner::decode_child_outcome(bytes + "x").has_value());
    }
}

}  // namespace
