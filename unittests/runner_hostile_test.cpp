// What a careless or hostile test does to its runner, run from outside as such a test's author
// would see it: the run ends within its limits with whole reports, no test runs twice or
// unwatched, and nothing the tests started is left running or half-written afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_wire_linux.hpp"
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

// Every child of this process, reaped: how each ended. Stops at the limit with what it has.
std::map<pid_t, int> reap_all_children(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::map<pid_t, int> ended;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
        if (reaped > 0) {
            ended[reaped] = status;
            continue;
        }
        if (reaped < 0 || std::chrono::steady_clock::now() >= give_up) return ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Driven by hand as the runner drives its template: the child forked for a request runs its test
// once its own answer is in the runner's hands (its pid, the one that ran), and not at all when
// the runner has stopped taking answers, as it does from a template it gives up on.
TEST(HostileTests, AForkedChildRunsItsTestOnlyOnceItsRunnerHasItsAnswer) {
    using namespace runner::child_wire;
    for (const bool taken : {true, false}) {
        const FixtureDir dir;
        int sockets[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t template_pid = ::fork();
        ASSERT_GE(template_pid, 0);
        if (template_pid == 0) {
            ::dup2(sockets[1], report_fd_in_child);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string dir_variable = "HOSTILE_FIXTURE_DIR=" + dir.path;
            const std::string channel = "MIRREL_TEST_CHILD_REPORT=" +
                                        std::string(template_channel_prefix) +
                                        channel_text(::getppid(), false);
            char* argv[] = {const_cast<char*>(fixture.c_str()), nullptr};
            char* envp[] = {const_cast<char*>(dir_variable.c_str()),
                            const_cast<char*>(channel.c_str()), nullptr};
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(sockets[1]);
        pollfd readable{sockets[0], POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 30'000), 1);
        char ready = 0;
        ASSERT_EQ(::read(sockets[0], &ready, 1), 1);
        ASSERT_EQ(ready, template_ready);
        if (!taken) ::shutdown(sockets[0], SHUT_RD);

        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        // Its place in the fixture's registry, which holds the tests in name order.
        const std::string request = framed(
            encode_request({fixture, "publishes_that_it_ran"},
                           {{"MIRREL_TEST_CHILD_ENTRY", "12"},
                            {"MIRREL_TEST_CHILD_REPORT", channel_text(::getpid(), false)},
                            {"HOSTILE_FIXTURE_DIR", dir.path}}));
        const int descriptors[request_descriptors] = {null, null, report[1]};
        ASSERT_TRUE(send_message(sockets[0], request, descriptors));
        ::close(report[1]);
        ::close(null);
        std::int64_t answer = 0;
        if (taken) {
            ASSERT_EQ(::recv(sockets[0], &answer, sizeof answer, MSG_WAITALL),
                      static_cast<ssize_t>(sizeof answer));
        }
        // The template ends with its connection; the child it forked is this process's too.
        ::close(sockets[0]);
        const std::map<pid_t, int> ended = reap_all_children();
        ::close(report[0]);

        ASSERT_EQ(ended.size(), 2u) << taken;
        ASSERT_TRUE(ended.contains(template_pid)) << taken;
        const auto [child, status] = *std::find_if(
            ended.begin(), ended.end(), [&](const auto& end) { return end.first != template_pid; });
        const std::vector<pid_t> ran = pids_in(dir / "ran");
        if (taken) {
            EXPECT_EQ(answer, child);
            EXPECT_EQ(ran, std::vector<pid_t>{child});
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(ran.empty()) << ran.size();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
        }
    }
}

}  // namespace
