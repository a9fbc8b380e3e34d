// Time limits: a test past MIRREL_TEST_TIMEOUT fails alone, in threads and in child processes,
// with what it wrote so far; under a host's TEST_TIMEOUT the run stops in time with a complete
// report. The hang fixture and the process fixture run as processes.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/stream_routing.hpp"
#include "execute/execute.hpp"
#include "invoke/failure_report.hpp"
#include "mirrel/runner/test.hpp"
#include "support/background_process_posix.hpp"
#include "support/child_process.hpp"
#include "support/masked_report.hpp"
#include "support/report_checks.hpp"
#include "support/text_lines.hpp"

namespace {

using child_process::Result;

const std::string hang_fixture = RUNNER_HANG_FIXTURE_PATH;
const std::string process_fixture = RUNNER_PROCESS_FIXTURE_PATH;

using namespace background;

// Sanitizers would otherwise catch the crash themselves and exit with a status of their own.
Result run(const std::string& program, const std::vector<std::string>& args,
           std::vector<std::string> env) {
    env.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
    env.push_back("MIRREL_TEST_UNSTABLE=1");
    return child_process::run_program(program, args, env);
}

// The JSON stream read back: the failed tests with their notes, the tests not run, the suite end.
std::string json_summary(const std::string& json) {
    const std::string script =
        "import json,sys\n"
        "events = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8')]\n"
        "for e in events:\n"
        "    if e.get('type') == 'test' and e['event'] in ('failed', 'not_run'):\n"
        "        print(e['event'], e['name'], e.get('message', '-'), repr(e.get('stdout', '')))\n"
        "end = events[-1]\n"
        "print(end['type'], end['event'], end['passed'], end['failed'], end.get('not_run', 0))\n";
    const Result parsed = report_checks::python_over(PYTHON3_PATH, script, json);
    return parsed.out + parsed.err;
}

bool junit_is_well_formed(const std::string& xml) {
    return report_checks::xml_well_formed(XMLLINT_PATH, xml);
}

struct Mode {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;  // a test that crashes is run only in child processes
};
const Mode modes[] = {
    {"threads", {}, {"--skip", "printf_then_segfaults"}},
    {"children", {"MIRREL_TEST_ISOLATE=1"}, {}},
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// LIMIT stands for the limit the run was given.
const std::string hung_blocks = R"(---- hangs_when_expected_to_fail stdout ----
a hang is no failed check
note: timed out after LIMIT s

)";
const std::string crash_block = R"(---- printf_then_segfaults stdout ----
printed before the crash
then to stderr
and the last line
note: killed by signal 11 (SIGSEGV)

)";
const std::string pipe_block = R"(---- reads_a_pipe_a_grandchild_holds stdout ----
reading what will never come
note: timed out after LIMIT s

---- sleeps_forever stdout ----
going to sleep
note: timed out after LIMIT s


failures:
    hangs_when_expected_to_fail
)";

// A run of the hang fixture under a time limit in which every test got to what it is judged by.
struct ReachedRun {
    std::unique_ptr<FixtureDir> dir;  // the run's markers and its `pids` file
    std::string limit;                // as given; empty when no run had every test get there
    Result result;
};

// A test's output so far is only known once it has written it, and a test only passes in time
// when it has started in time: a loaded machine (or a sanitizer) may start a test, above all a
// child, later than a short limit strikes. Each test of the fixture marks that it got there; a
// run in which one had not is judged on nothing and repeated with twice the limit.
ReachedRun run_until_reached(const Mode& mode, const std::vector<std::string>& args) {
    std::vector<std::string> tests = {"hangs_when_expected_to_fail", "passes",
                                      "passes_after_a_while", "reads_a_pipe_a_grandchild_holds",
                                      "sleeps_forever"};
    if (std::string(mode.name) == "children") tests.push_back("printf_then_segfaults");
    ReachedRun reached;
    for (const char* limit : {"0.3", "0.6", "1.2", "2.4", "4.8"}) {
        reached.dir = std::make_unique<FixtureDir>();
        reached.result = run(hang_fixture, with(args, mode.args),
                             with({std::string("MIRREL_TEST_TIMEOUT=") + limit,
                                   "HANG_FIXTURE_DIR=" + reached.dir->path},
                                  mode.env));
        if (std::all_of(tests.begin(), tests.end(), [&](const std::string& test) {
                return std::ifstream(*reached.dir / (test + ".reached")).good();
            })) {
            reached.limit = limit;
            break;
        }
    }
    return reached;
}

// The whole report, one test at a time: the hung tests fail with their output so far and the
// cause, the crash (children only) with every byte it wrote, every other test passes; no
// process of the run is left, in either mode, once the program has ended.
TEST(TimeLimit, HungTestsFailAloneWithTheirOutputInBothModes) {
    for (const Mode& mode : modes) {
        const bool children = std::string(mode.name) == "children";
        const ReachedRun reached = run_until_reached(mode, {"--test-threads", "1"});
        const std::string& limit = reached.limit;
        const Result& result = reached.result;
        ASSERT_FALSE(limit.empty()) << mode.name << ": a test never got there before its limit";
        const std::string expected = std::string("\nrunning ") + (children ? "6" : "5") +
                                     " tests\n"
                                     "test hangs_when_expected_to_fail ... FAILED\n"
                                     "test passes ... ok\n"
                                     "test passes_after_a_while ... ok\n" +
                                     (children ? "test printf_then_segfaults ... FAILED\n" : "") +
                                     "test reads_a_pipe_a_grandchild_holds ... FAILED\n"
                                     "test sleeps_forever ... FAILED\n"
                                     "\nfailures:\n\n" +
                                     hung_blocks + (children ? crash_block : "") + pipe_block +
                                     (children ? "    printf_then_segfaults\n" : "") +
                                     "    reads_a_pipe_a_grandchild_holds\n"
                                     "    sleeps_forever\n\n"
                                     "test result: FAILED. 2 passed; " +
                                     (children ? "4" : "3") + " failed; 0 ignored; 0 measured; " +
                                     (children ? "0" : "1") +
                                     " filtered out; finished in T.TTs\n\n";
        EXPECT_EQ(masked(result.out), std::regex_replace(expected, std::regex("LIMIT"), limit))
            << mode.name;
        EXPECT_EQ(result.exit_status, 101) << mode.name;
        // Threads cannot be ended: standard error names those the program did not wait for.
        for (const char* hung :
             {"hangs_when_expected_to_fail", "reads_a_pipe_a_grandchild_holds", "sleeps_forever"}) {
            EXPECT_EQ(result.err.find(std::string("note: the test `") + hung +
                                      "` timed out and is still running; the program ends "
                                      "without waiting for it\n") != std::string::npos,
                      !children)
                << mode.name << ": " << result.err;
        }
        const std::vector<pid_t> pids = pids_in(*reached.dir / "pids");
        ASSERT_EQ(pids.size(), 2u) << mode.name;
        EXPECT_TRUE(ends_soon(pids[0]) && ends_soon(pids[1])) << mode.name;
    }
}

// The machine-readable reports stay whole and say the same, with several workers.
TEST(TimeLimit, JsonAndJunitCarryTheTimeouts) {
    for (const Mode& mode : modes) {
        const bool children = std::string(mode.name) == "children";
        const ReachedRun json = run_until_reached(
            mode, {"--test-threads", "3", "-Z", "unstable-options", "--format", "json"});
        ASSERT_FALSE(json.limit.empty())
            << mode.name << ": a test never got there before its limit";
        std::string summary = json_summary(json.result.out);
        // Finished in any order: compared line by line, sorted.
        std::vector<std::string> lines = support::lines_of(summary);
        std::sort(lines.begin(), lines.end());
        const std::string timed_out = " timed out after " + json.limit + " s '";
        std::vector<std::string> expected = {
            "failed hangs_when_expected_to_fail" + timed_out + "a hang is no failed check\\n'",
            "failed reads_a_pipe_a_grandchild_holds" + timed_out +
                "reading what will never come\\n'",
            "failed sleeps_forever" + timed_out + "going to sleep\\n'",
            children ? "suite failed 2 4 0" : "suite failed 2 3 0",
        };
        if (children) {
            expected.push_back(
                "failed printf_then_segfaults killed by signal 11 (SIGSEGV) 'printed before the "
                "crash\\nthen to stderr\\nand the last line'");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected) << mode.name << "\n" << json.result.out;
        EXPECT_EQ(json.result.exit_status, 101);

        const ReachedRun junit = run_until_reached(
            mode, {"--test-threads", "3", "-Z", "unstable-options", "--format", "junit"});
        ASSERT_FALSE(junit.limit.empty())
            << mode.name << ": a test never got there before its limit";
        const std::string& xml = junit.result.out;
        EXPECT_TRUE(junit_is_well_formed(xml)) << xml;
        EXPECT_NE(xml.find(children ? "failures=\"4\" tests=\"6\"" : "failures=\"3\" tests=\"5\""),
                  std::string::npos)
            << xml;
        EXPECT_NE(xml.find("name=\"sleeps_forever\" time=\"" + junit.limit), std::string::npos)
            << xml;
        const std::string note = "timed out after " + junit.limit + " s";
        // A timeout is no failed assertion.
        EXPECT_NE(xml.find("<failure type=\"timeout\" message=\"" + note +
                           "\">going to sleep&#10;note: " + note + "&#10;</failure>"),
                  std::string::npos)
            << xml;
    }
}

// The log file and --fail-fast: a timeout is a failure like any other, and nothing starts after
// it.
TEST(TimeLimit, LogFileAndFailFastTreatATimeoutAsAFailure) {
    for (const Mode& mode : modes) {
        const FixtureDir dir;
        const Result result =
            run(hang_fixture,
                {"--test-threads", "1", "-Z", "unstable-options", "--fail-fast", "--logfile",
                 dir / "log", "--exact", "hangs_when_expected_to_fail", "passes"},
                with({"MIRREL_TEST_TIMEOUT=0.3"}, mode.env));
        std::ifstream log(dir / "log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_EQ(text.str(), "failed: timed out after 0.3 s hangs_when_expected_to_fail\n")
            << mode.name;
        EXPECT_NE(result.out.find("test result: FAILED. 0 passed; 1 failed;"), std::string::npos)
            << mode.name << result.out;
    }
}

// Ended at its limit, a child takes what it started with it: here a `sleep` that nothing else
// would end, which the child's death alone does not reach.
TEST(TimeLimit, AChildAndWhatItStartedEndAtTheLimit) {
    const FixtureDir dir;
    const Result result = run(
        process_fixture, {"--exact", "blocks_until_released", "passes"},
        {"MIRREL_TEST_ISOLATE=1", "MIRREL_TEST_TIMEOUT=0.5", "PROCESS_FIXTURE_DIR=" + dir.path});
    EXPECT_NE(result.out.find("test blocks_until_released ... FAILED\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("note: timed out after 0.5 s\n"), std::string::npos) << result.out;
    const std::vector<pid_t> pids = pids_in(dir / "pids");
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(ends_soon(pids[0]));
    EXPECT_TRUE(ends_soon(pids[1]));
    for (const pid_t pid : pids) kill(pid, SIGKILL);
}

// Under the host's budget the run stops before it ends: what runs fails as timed out, what had no
// time is reported as not run, in the report the options ask for and in the JUnit file for the
// engine, and the program is gone before the budget is.
TEST(TimeLimit, HostBudgetEndsTheRunInTimeWithACompleteReport) {
    for (const Mode& mode : modes) {
        const FixtureDir dir;
        const Result result =
            run(hang_fixture, {"--test-threads", "1", "--skip", "printf_then_segfaults"},
                with({"TEST_TIMEOUT=3", "XML_OUTPUT_FILE=" + (dir / "junit.xml")}, mode.env));
        // Judged by the run's own clock, not by how long this process saw it take: that also
        // counts starting the program (a sanitizer's start-up included) and waiting for a busy
        // machine to schedule it, which no runner controls. The run's clock starts after the
        // program's, at which the budget is counted, so a run that stopped its tests at its
        // deadline (0.3 s before the end of the budget) and summed up in time says less than 3 s;
        // what it then has left to do is to fail one test it does not wait for or one child it
        // kills, and to write its reports, a matter of milliseconds that 0.3 s covers even on a
        // loaded machine.
        std::smatch finished;
        ASSERT_TRUE(
            std::regex_search(result.out, finished, std::regex(R"(finished in (\d+\.\d+)s)")))
            << mode.name << result.out;
        EXPECT_LT(std::stod(finished[1]), 3.0) << mode.name;
        EXPECT_EQ(
            masked(std::regex_replace(result.out, std::regex(R"(after \d+\.\d+ s)"), "after T s")),
            "\nrunning 5 tests\n"
            "test hangs_when_expected_to_fail ... FAILED\n"
            "test passes ... not run\n"
            "test passes_after_a_while ... not run\n"
            "test reads_a_pipe_a_grandchild_holds ... not run\n"
            "test sleeps_forever ... not run\n"
            "\nfailures:\n\n"
            "---- hangs_when_expected_to_fail stdout ----\n"
            "a hang is no failed check\n"
            "note: timed out after T s: the run's time ran out\n\n"
            "\nfailures:\n"
            "    hangs_when_expected_to_fail\n"
            "\nnot run:\n"
            "    passes\n"
            "    passes_after_a_while\n"
            "    reads_a_pipe_a_grandchild_holds\n"
            "    sleeps_forever\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 1 filtered "
            "out; 4 not run; finished in T.TTs\n\n")
            << mode.name;
        EXPECT_EQ(result.exit_status, 101);
        std::ifstream file(dir / "junit.xml");
        std::stringstream xml;
        xml << file.rdbuf();
        EXPECT_TRUE(report_checks::xml_file_well_formed(XMLLINT_PATH, dir / "junit.xml"))
            << xml.str();
        EXPECT_NE(xml.str().find("failures=\"1\" tests=\"5\" skipped=\"4\""), std::string::npos)
            << xml.str();
        EXPECT_TRUE(std::regex_search(
            xml.str(), std::regex(R"re(name="sleeps_forever" time="0\.000" [^>]*><skipped )re"
                                  R"re(message="not run: the run&apos;s time ran out"/>)re")))
            << xml.str();
    }
}

// The host counts its budget from the moment it started the program, so what the program spends
// before main (here 1.5 s in a static initializer, as a slow loader or a sanitizer's set-up on a
// busy machine may) is spent from the budget too. Of a 4-second budget the run's deadline is
// 3.6 s in; the one test starts at least 1.5 s in and so runs at most 2.1 s, give or take the few
// milliseconds a stop takes. A run counted from main would let it run the whole 3.6 s and end
// after the host had killed it. Should the start take so long that the deadline has passed
// before the test could start, it is reported as not run, which also shows the time before main
// counted.
TEST(TimeLimit, HostBudgetCountsTheTimeBeforeMain) {
    const Result result = run(hang_fixture, {"--exact", "hangs_when_expected_to_fail"},
                              {"TEST_TIMEOUT=4", "HANG_FIXTURE_SLOW_START=1500"});
    EXPECT_EQ(result.exit_status, 101) << result.out << result.err;
    if (result.out.find("test hangs_when_expected_to_fail ... not run\n") != std::string::npos)
        return;
    std::smatch ran;
    ASSERT_TRUE(std::regex_search(
        result.out, ran,
        std::regex(R"(note: timed out after (\d+(\.\d+)?) s: the run's time ran out\n)")))
        << result.out;
    EXPECT_LT(std::stod(ran[1]), 2.8) << result.out;
}

// A thread the run gave up on goes on writing and, when its test fails at last, reports that
// failure and hands in its result, all after the run and everything it owned are gone: what the
// thread touches must still be there (AddressSanitizer and ThreadSanitizer watch this).
std::atomic<bool> release_the_late_test{false};
std::atomic<bool> late_test_done{false};

runner::TestOutcome outlives_its_run() {
    return runner::run_test_case([] {
        while (!release_the_late_test) {
            std::cout << "still writing\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        late_test_done = true;
        runner::fail("failed long after the run");
    });
}

// The limit must strike after the thread has written: on a loaded machine a thread may not have
// run at all within 50 ms, so a run in which it had not is given up (its thread released) and
// tried again with twice the limit.
TEST(TimeLimit, AThreadLeftBehindOutlivesItsRunSafely) {
    const struct {
        int milliseconds;
        const char* note;
    } limits[] = {{50, "timed out after 0.05 s"}, {100, "timed out after 0.1 s"},
                  {200, "timed out after 0.2 s"}, {400, "timed out after 0.4 s"},
                  {800, "timed out after 0.8 s"}, {1600, "timed out after 1.6 s"}};
    for (const auto& limit : limits) {
        release_the_late_test = false;
        late_test_done = false;
        runner::ExecutionOutcome outcome;
        std::vector<runner::TestResult> results;
        {
            struct Results : runner::RunListener {
                std::vector<runner::TestResult>& into;
                explicit Results(std::vector<runner::TestResult>& r) : into(r) {}
                void on_test_result(const runner::TestResult& result) override {
                    into.push_back(result);
                }
            } listener(results);
            std::vector<runner::TestDescriptor> tests(1);
            tests[0].name = "outlives_its_run";
            tests[0].function = outlives_its_run;
            runner::Options options;
            options.test_timeout = std::chrono::milliseconds(limit.milliseconds);
            runner::ExecutionPlan plan;
            plan.registry = tests;
            std::optional<runner::StreamRouting> capture(std::in_place);
            outcome = runner::execute_tests(
                {{&tests[0], true}}, 0, options, plan, runner::RunConfig{}, &*capture,
                std::make_shared<runner::FailureReporting>(false), listener);
        }
        ASSERT_EQ(results.size(), 1u);
        const bool had_written =
            results[0].output && results[0].output->str().starts_with("still writing\n");
        const std::size_t size_at_limit = results[0].output ? results[0].output->size() : 0;
        release_the_late_test = true;
        for (int i = 0; i < 1000 && !late_test_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(late_test_done);
        if (!had_written && limit.milliseconds < limits[std::size(limits) - 1].milliseconds)
            continue;
        EXPECT_EQ(outcome.left_running, std::vector<std::string>{"outlives_its_run"});
        EXPECT_EQ(results[0].message, limit.note);
        EXPECT_TRUE(had_written);
        // The output taken at the limit stays as it was while the thread writes on.
        ASSERT_TRUE(results[0].output);
        EXPECT_EQ(results[0].output->size(), size_at_limit);
        break;
    }
}

TEST(TimeLimit, BadValueStopsTheRun) {
    const Result result = run(hang_fixture, {}, {"MIRREL_TEST_TIMEOUT=half a minute"});
    EXPECT_EQ(result.err,
              "error: MIRREL_TEST_TIMEOUT is `half a minute`, should be a number of seconds above "
              "0 and at most 1000000000, such as `30` or `0.5`\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 101);
}

}  // namespace
