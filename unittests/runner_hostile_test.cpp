// What a careless or hostile test does to its runner, run from outside as such a test's author
// would see it: the run ends within its limits with whole reports, no test runs twice or
// unwatched, and nothing the tests started is left running or half-written afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/background_process_posix.hpp"
#include "support/child_process.hpp"

namespace {

using child_process::Result;
using namespace background;

const std::string fixture = HOSTILE_FIXTURE_PATH;

const std::vector<std::string> in_threads = {};
const std::vector<std::string> isolated = {"MIRREL_TEST_ISOLATE=1"};

Result run(const std::vector<std::string>& args, std::vector<std::string> env,
           const FixtureDir& dir) {
    env.push_back("HOSTILE_FIXTURE_DIR=" + dir.path);
    return child_process::run_program(fixture, args, env);
}

// Every pid published under `name` has ended (soon, so that a process on its way out counts);
// what still runs is killed, so that a failure leaves nothing behind either.
void expect_all_ended(const FixtureDir& dir, const std::string& name, const std::string& label,
                      std::size_t at_least = 1) {
    const std::vector<pid_t> pids = pids_in(dir / name);
    EXPECT_GE(pids.size(), at_least) << label << ": " << name;
    for (const pid_t pid : pids) {
        EXPECT_TRUE(ends_soon(pid)) << label << ": " << name << " " << pid << " still runs";
        ::kill(pid, SIGKILL);
    }
}

// A test that stops the template its siblings are forked from: the next test's request gets no
// answer. The runner sees the template stopped, ends it, says so once, and starts each later
// test afresh, within both limits.
TEST(HostileTests, AStoppedTemplateIsEndedAndTheRunGoesOn) {
    for (const char* workers : {"1", "2"}) {
        const FixtureDir dir;
        std::vector<std::string> env = isolated;
        env.insert(env.end(), {"MIRREL_TEST_TIMEOUT=2", "TEST_TIMEOUT=20"});
        const Result result =
            run({"--test-threads", workers, "--exact", "a_stops_the_template", "b_after_the_stop_1",
                 "b_after_the_stop_2", "b_after_the_stop_3"},
                env, dir);
        EXPECT_NE(result.out.find("test result: ok. 4 passed; 0 failed;"), std::string::npos)
            << workers << result.out << result.err;
        EXPECT_EQ(result.exit_status, 0) << workers;
        const std::string note =
            "note: the template process that tests are forked from was found stopped and was "
            "ended; the run goes on, starting each test's process afresh\n";
        EXPECT_NE(result.err.find(note), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(note), result.err.rfind(note)) << result.err;
    }
}

// A program whose start blocks on a lock its running copy holds: the template never answers, nor
// does any child started afresh. Each test fails at its limit and the run ends with its report.
TEST(HostileTests, AProgramWhoseStartBlocksEndsWithinItsLimits) {
    const FixtureDir dir;
    std::vector<std::string> env = isolated;
    env.insert(env.end(), {"MIRREL_TEST_TIMEOUT=1", "TEST_TIMEOUT=30",
                           "HOSTILE_FIXTURE_LOCK=" + (dir / "lock")});
    const Result result =
        run({"--test-threads", "2", "--exact", "c_passes_1", "c_passes_2", "c_passes_3"}, env, dir);
    EXPECT_NE(result.out.find("test result: FAILED. 0 passed; 3 failed;"), std::string::npos)
        << result.out << result.err;
    for (const char* test : {"c_passes_1", "c_passes_2", "c_passes_3"}) {
        EXPECT_NE(result.out.find(std::string("test ") + test + " ... FAILED"), std::string::npos)
            << test << result.out;
    }
    EXPECT_NE(result.out.find("timed out after 1 s"), std::string::npos) << result.out;
    EXPECT_EQ(result.exit_status, 101);
}

// A test that moves into its runner's process group, out of reach of a kill of its own group,
// is ended at its limit all the same.
TEST(HostileTests, ATestThatLeavesItsGroupIsEndedAtItsLimit) {
    const FixtureDir dir;
    std::vector<std::string> env = isolated;
    env.push_back("MIRREL_TEST_TIMEOUT=1");
    const Result result = run({"--exact", "leaves_its_group_and_hangs"}, env, dir);
    EXPECT_NE(result.out.find("timed out after 1 s"), std::string::npos) << result.out;
    EXPECT_EQ(result.exit_status, 101);
    expect_all_ended(dir, "left_the_group", "isolated");
}

// Processes a test leaves in a session or a process group of their own, their parent gone: ended
// when their test ends (isolated), at its limit, or when the run ends (threads).
TEST(HostileTests, DetachedProcessesEndWithTheirTestOrTheRun) {
    const struct {
        const char* label;
        std::vector<std::string> env;
        const char* test;
        int exit_status;
    } rows[] = {
        {"isolated, the test ends", isolated, "detaches_grandchildren", 0},
        {"in threads, the run ends", in_threads, "detaches_grandchildren", 0},
        {"isolated, at the limit",
         {"MIRREL_TEST_ISOLATE=1", "MIRREL_TEST_TIMEOUT=1"},
         "detaches_grandchildren_and_hangs",
         101},
    };
    for (const auto& row : rows) {
        const FixtureDir dir;
        const Result result = run({"--exact", row.test}, row.env, dir);
        EXPECT_EQ(result.exit_status, row.exit_status) << row.label << result.out << result.err;
        expect_all_ended(dir, "grandchildren", row.label, 2);
    }
}

// A process the program started before its run (a server for its tests) is not the run's: it
// outlives the run in both modes, while what the tests left is ended.
TEST(HostileTests, WhatTheProgramStartedBeforeTheRunIsLeftAlone) {
    for (const auto& mode : {in_threads, isolated}) {
        const std::string label = mode.empty() ? "threads" : "isolated";
        const FixtureDir dir;
        std::vector<std::string> env = mode;
        env.push_back("HOSTILE_FIXTURE_SERVER=1");
        const Result result = run({"--exact", "detaches_grandchildren"}, env, dir);
        EXPECT_EQ(result.exit_status, 0) << label << result.out << result.err;
        const std::vector<pid_t> servers = pids_in(dir / "server");
        ASSERT_EQ(servers.size(), 1u) << label;
        EXPECT_TRUE(running(servers.front())) << label;
        ::kill(servers.front(), SIGKILL);
        expect_all_ended(dir, "grandchildren", label, 2);
    }
}

// Interrupted, terminated or hung up, the runner ends everything its tests started, however
// detached, removes the JUnit file it was writing, and ends by the signal: in both modes.
TEST(HostileTests, EndingSignalsLeaveNoProcessAndNoHalfWrittenReport) {
    for (const auto& mode : {in_threads, isolated}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string label =
                std::string(mode.empty() ? "threads " : "isolated ") + std::to_string(signal);
            const FixtureDir dir;
            std::vector<std::string> env = mode;
            env.push_back("HOSTILE_FIXTURE_DIR=" + dir.path);
            env.push_back("XML_OUTPUT_FILE=" + (dir / "report.xml"));
            Background runner({fixture, "--exact", "detaches_grandchildren_and_hangs"}, env);
            ASSERT_FALSE(wait_for_line(dir / "hanging").empty()) << label;
            ::kill(runner.pid, signal);
            const int status = runner.wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << label << " " << status;
            expect_all_ended(dir, "grandchildren", label, 2);
            expect_all_ended(dir, "hanging", label);
            for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.find("report.xml"), std::string::npos) << label << ": " << name;
            }
        }
    }
}

// Names past a pipe's buffer, a datagram's and what one argument may hold run as any other.
TEST(HostileTests, NoNameIsTooLongToRun) {
    for (const auto& mode : {in_threads, isolated}) {
        const FixtureDir dir;
        const Result result = run({"long_names"}, mode, dir);
        EXPECT_NE(result.out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos)
            << result.out.size() << " " << result.err;
        EXPECT_EQ(result.err, "") << (mode.empty() ? "threads" : "isolated");
        EXPECT_EQ(result.exit_status, 0);
    }
}

// A process its runner started for one test, as a template forks it, runs that test only once
// the runner says go on its channel: one whose runner never learned of it (the channel closed)
// runs nothing.
TEST(HostileTests, AChildRunsItsTestOnlyAfterTheGo) {
    for (const bool go : {true, false}) {
        const FixtureDir dir;
        int channel[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
        if (go) {
            ASSERT_EQ(::write(channel[0], "G", 1), 1);
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(channel[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string dir_variable = "HOSTILE_FIXTURE_DIR=" + dir.path;
            const std::string report =
                "MIRREL_TEST_CHILD_REPORT=3," + std::to_string(::getppid()) + ",-1,1";
            // Its place in the fixture's registry, which holds the tests in name order.
            const std::string position = "MIRREL_TEST_CHILD_ENTRY=12";
            char* argv[] = {const_cast<char*>(fixture.c_str()),
                            const_cast<char*>("publishes_that_it_ran"), nullptr};
            char* envp[] = {const_cast<char*>(dir_variable.c_str()),
                            const_cast<char*>(report.c_str()), const_cast<char*>(position.c_str()),
                            nullptr};
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(channel[1]);
        if (!go) ::close(channel[0]);
        int status = 0;
        ASSERT_TRUE(child_process::wait_within(pid, status));
        if (go) ::close(channel[0]);
        EXPECT_EQ(pids_in(dir / "ran").size(), go ? 1u : 0u) << go;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (go ? 0 : 101)) << go << status;
    }
}

}  // namespace
