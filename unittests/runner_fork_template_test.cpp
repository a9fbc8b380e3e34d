// Isolated children forked from the runner's template, run as processes: state a test leaves
// behind never reaches the next one, a program with a thread from before main is started afresh
// for each test, and a template killed during the run costs no test.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace {

const std::string fixture = FORK_TEMPLATE_FIXTURE_PATH;
const std::string thread_fixture = THREAD_AT_START_FIXTURE_PATH;

child_process::Result run_isolated(const std::string& program, std::vector<std::string> args) {
    return child_process::run_program(program, args, {"MIRREL_TEST_ISOLATE=1"});
}

// The names of the tests reported with this result, one per report line, in report order.
std::vector<std::string> reported(const std::string& out, const std::string& result) {
    std::vector<std::string> names;
    const std::regex line("test (\\S+) \\.\\.\\. " + result + "\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        names.push_back((*it)[1]);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> state_tests{"state_1", "state_2", "state_3", "state_4"};

TEST(ForkTemplate, StateATestLeavesIsNotSeenByTheNextOne) {
    for (const char* workers : {"1", "2"}) {
        SCOPED_TRACE(std::string("workers: ") + workers);
        const auto result = run_isolated(fixture, {"--test-threads", workers});
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        std::vector<std::string> passed = state_tests;
        passed.insert(passed.begin(), "runs_forked_from_the_template");
        EXPECT_EQ(reported(result.out, "ok"), passed) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// In threads the same cases see each other's changes: the fixture tells isolation apart.
TEST(ForkTemplate, TheSameCasesInThreadsSeeEachOthersState) {
    const auto result = child_process::run_program(fixture, {"--test-threads", "1", "state_"}, {});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(reported(result.out, "ok"), std::vector<std::string>{"state_1"}) << result.out;
}

TEST(ForkTemplate, AProgramWithAThreadFromBeforeMainIsStartedAfreshForEachTest) {
    for (const char* workers : {"1", "2"}) {
        SCOPED_TRACE(std::string("workers: ") + workers);
        const auto result = run_isolated(thread_fixture, {"--test-threads", workers});
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        std::vector<std::string> passed = state_tests;
        passed.insert(passed.begin(), "has_the_thread_its_initializer_started");
        EXPECT_EQ(reported(result.out, "ok"), passed) << result.out;
        // Falling back is documented, not announced on every run.
        EXPECT_EQ(result.err, "");
    }
}

TEST(ForkTemplate, ATemplateKilledDuringTheRunCostsNoTest) {
    for (const char* workers : {"1", "2"}) {
        SCOPED_TRACE(std::string("workers: ") + workers);
        const auto result = run_isolated(
            fixture, {"--test-threads", workers, "--include-ignored", "--skip", "runs_forked"});
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        std::vector<std::string> passed = state_tests;
        passed.insert(passed.begin(), "kills_the_template");
        // Each exactly once: none lost, none reported twice.
        EXPECT_EQ(reported(result.out, "ok"), passed) << result.out;
        EXPECT_NE(result.out.find("test result: ok. 5 passed; 0 failed;"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.err,
                  "note: the template process that tests are forked from was killed by signal 9 "
                  "(SIGKILL); the run goes on, starting each test's process afresh\n");
    }
}

}  // namespace
