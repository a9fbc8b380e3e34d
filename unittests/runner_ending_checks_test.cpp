// Checks that a statement ends the process, from outside: a fixture program whose statements
// end their processes as asked or fail to in each way, run in threads and in child processes,
// with a test running beside them all along. Every verdict and its exact message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/failure_texts.hpp"

namespace {

using child_process::Result;
using child_process::run_program;

const std::vector<std::string> passing{"dies_by_a_crash", "dies_by_an_abort",
                                       "exits_with_its_status", "goes_on_after_its_checks",
                                       "runs_beside_them"};

// How a process that aborted, and one that crashed, really ended, as a failure says it. Windows
// has no signals but its C runtime's few, numbered as it numbers them, and a crash there is an
// exception nothing handled.
#if defined(_WIN32)
const std::string aborted = "it was killed by signal 22 (SIGABRT)";
const std::string crashed = "it ended with exception 0xC0000005 (access violation)";
#else
const std::string aborted = "it was killed by signal 6 (SIGABRT)";
const std::string crashed = "it was killed by signal 15 (SIGTERM)";
#endif

// Each failing test and what its failure says, after its "panicked at" line.
const std::vector<std::pair<std::string, std::string>> failing{
    {"exits_with_another_status",
     "expected `std::exit(2)` to end the process with exit status 3, it exited with status 2\n"
     "its standard error was empty\n"},
    {"returns_instead",
     "expected `(void)0` to end the process with exit status 0, the statement returned\n"
     "its standard error was empty\n"},
    {"dies_with_other_words",
     "expected `say_and_abort(\"out of rice\\n\")` to end the process by a signal or an abort "
     "with a standard error matching \"null\", " +
         aborted +
         ", but its standard error does not match\n"
         "its standard error:\n"
         "out of rice\n"},
    {"crashes_with_other_words",
     "expected `say_and_crash(\"spilt the rice\\n\")` to end the process by a signal or an abort "
     "with a standard error matching \"null\", " +
         crashed +
         ", but its standard error does not match\n"
         "its standard error:\n"
         "spilt the rice\n"},
    {"exits_instead_of_dying",
     "expected `std::exit(0)` to end the process by a signal or an abort with a standard error "
     "matching \"\", it exited with status 0\n"
     "its standard error was empty\n"},
    {"throws_instead",
     "expected `throw std::runtime_error(\"no rice\")` to end the process with exit status 1, the "
     "statement threw an exception of type std::runtime_error: no rice\n"
     "its standard error was empty\n"},
    {"expects_three_ends",
     "3 checks failed\n"
     "--- 1 of 3 at unittests/fixtures/ending_checks_fixture.cpp:88:COL:\n"
     "expected `std::exit(1)` to end the process with exit status 0, it exited with status 1\n"
     "its standard error was empty\n"
     "--- 2 of 3 at unittests/fixtures/ending_checks_fixture.cpp:90:COL:\n"
     "expected `(void)0` to end the process by a signal or an abort with a standard error "
     "matching \"\", the statement returned\n"
     "its standard error was empty\n"
     "--- 3 of 3 at unittests/fixtures/ending_checks_fixture.cpp:91:COL:\n"
     "expected `std::exit(5)` to end the process with exit status 0, it exited with status 5\n"
     "its standard error was empty\n"},
};

TEST(EndingChecks, EachVerdictInThreadsAndInChildProcesses) {
    for (const char* isolate : {"0", "1"}) {
        SCOPED_TRACE(std::string("MIRREL_TEST_ISOLATE=") + isolate);
        const Result run = run_program(FIXTURE_PATH, {"--test-threads", "2", "--show-output"},
                                       {std::string("MIRREL_TEST_ISOLATE=") + isolate});
        EXPECT_EQ(run.exit_status, 101) << run.err;
        for (const std::string& test : passing) {
            EXPECT_NE(run.out.find("test " + test + " ... ok\n"), std::string::npos)
                << test << " in\n"
                << run.out;
        }
        // The test went on past both of its checks, and printed once: in its own process.
        EXPECT_NE(run.out.find("went on\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("went on\n"), run.out.rfind("went on\n")) << run.out;
        for (const auto& [test, message] : failing) {
            EXPECT_NE(run.out.find("test " + test + " ... FAILED\n"), std::string::npos)
                << test << " in\n"
                << run.out;
            const std::size_t section = run.out.find("---- " + test + " stdout ----");
            ASSERT_NE(section, std::string::npos) << test << " in\n" << run.out;
            const std::size_t body = run.out.find(":\n", run.out.find("panicked at", section));
            // g++ and clang name different columns for one call.
            EXPECT_EQ(
                failure_texts::without_columns(run.out.substr(body + 2)).substr(0, message.size()),
                message)
                << run.out;
        }
        EXPECT_NE(run.out.find("test result: FAILED. 5 passed; 7 failed;"), std::string::npos)
            << run.out;
    }
}

TEST(EndingChecks, MachineReportsCarryTheMessages) {
    const Result json = run_program(
        FIXTURE_PATH, {"-Z", "unstable-options", "--format", "json", "--exact", "returns_instead"},
        {"MIRREL_TEST_UNSTABLE=1"});
    EXPECT_NE(json.out.find("expected `(void)0` to end the process with exit status 0, the "
                            "statement returned\\nits standard error was empty"),
              std::string::npos)
        << json.out;
    const Result junit = run_program(
        FIXTURE_PATH, {"-Z", "unstable-options", "--format", "junit", "--exact", "returns_instead"},
        {"MIRREL_TEST_UNSTABLE=1", "MIRREL_TEST_ISOLATE=1"});
    EXPECT_NE(junit.out.find("message=\"expected `(void)0` to end the process with exit status 0, "
                             "the statement returned\""),
              std::string::npos)
        << junit.out;
}

}  // namespace
