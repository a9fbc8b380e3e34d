// What a careless or hostile test does to its runner, run from outside as such a test's author
// would see it: the run ends within its limits with whole reports, no test runs twice or
// unwatched, and nothing the tests started is left running or half-written afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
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

// Waits a bounded time for a traced process to stop or end.
bool changed_within(pid_t traced, int& status) {
    for (int attempt = 0; attempt < 30'000; ++attempt) {
        if (::waitpid(traced, &status, __WALL | WNOHANG) == traced) return true;
        ::usleep(1000);
    }
    return false;
}

// Stopped inside a fork it traces: the forked child's pid, let go to run on; -1 when the traced
// process did not stop there.
pid_t child_of_traced_fork(pid_t traced) {
    int status = 0;
    // (A fork that signals SIGCHLD, as the template's does, is reported as a fork.)
    if (!changed_within(traced, status) || status >> 8 != (SIGTRAP | (PTRACE_EVENT_FORK << 8)))
        return -1;
    unsigned long child = 0;
    ::ptrace(PTRACE_GETEVENTMSG, traced, nullptr, &child);
    // Traced too from its start: let go.
    const auto forked = static_cast<pid_t>(child);
    if (!changed_within(forked, status)) return -1;
    ::ptrace(PTRACE_DETACH, forked, nullptr, nullptr);
    return forked;
}

// Lets a traced fork return and stops the process at its next system call: for the template, the
// first after it has recorded the child.
bool on_to_the_next_system_call(pid_t traced) {
    int status = 0;
    for (int stop = 0; stop < 2; ++stop) {
        if (::ptrace(PTRACE_SYSCALL, traced, nullptr, nullptr) != 0 ||
            !changed_within(traced, status) || !WIFSTOPPED(status))
            return false;
    }
    return true;
}

// Ends a traced process and takes its end, which its tracer is told first.
void kill_traced(pid_t traced) {
    ::kill(traced, SIGKILL);
    int status = 0;
    changed_within(traced, status);
}

// A template this test drives by hand as the runner does, with its journal mapped here too, and
// traced: it stops inside each fork, so that it can be killed at a chosen point after.
struct TracedTemplate {
    const FixtureDir& dir;
    int socket = -1;
    int report[2] = {-1, -1};
    runner::child_wire::JournalEntry* journal = nullptr;
    pid_t pid = -1;

    explicit TracedTemplate(const FixtureDir& fixture_dir) : dir(fixture_dir) {
        using namespace runner::child_wire;
        int sockets[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        const int journal_fd = ::memfd_create("journal", MFD_CLOEXEC);
        EXPECT_EQ(::ftruncate(journal_fd, sizeof(JournalEntry)), 0);
        journal = static_cast<JournalEntry*>(::mmap(
            nullptr, sizeof(JournalEntry), PROT_READ | PROT_WRITE, MAP_SHARED, journal_fd, 0));
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            // Above the numbers they take, so that neither overwrites the other on its way.
            const int socket_copy = ::fcntl(sockets[1], F_DUPFD, 10);
            const int journal_copy = ::fcntl(journal_fd, F_DUPFD, 10);
            ::dup2(socket_copy, report_fd_in_child);
            ::dup2(journal_copy, journal_fd_in_template);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string dir_variable = "HOSTILE_FIXTURE_DIR=" + dir.path;
            const std::string channel =
                "MIRREL_TEST_CHILD_REPORT=" + template_channel_text(::getppid(), false);
            char* argv[] = {const_cast<char*>(fixture.c_str()), nullptr};
            char* envp[] = {const_cast<char*>(dir_variable.c_str()),
                            const_cast<char*>(channel.c_str()), nullptr};
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(sockets[1]);
        ::close(journal_fd);
        ::close(null);
        socket = sockets[0];
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
    }

    ~TracedTemplate() {
        ::close(socket);
        ::close(report[0]);
        ::munmap(journal, sizeof *journal);
    }

    // Once it serves: traced from here, every fork it makes stopping it.
    bool serving() {
        pollfd readable{socket, POLLIN, 0};
        char ready = 0;
        return ::poll(&readable, 1, 30'000) == 1 && ::read(socket, &ready, 1) == 1 &&
               ready == runner::child_wire::template_ready &&
               ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEFORK) == 0;
    }

    // Asks for the test that publishes its pid when it runs: the child's pid, the template stopped
    // inside the fork.
    pid_t fork_stopped() {
        using namespace runner::child_wire;
        // Its place in the fixture's registry, which holds the tests in name order.
        const std::string request =
            framed(encode_request({fixture, "publishes_that_it_ran"},
                                  {{"MIRREL_TEST_CHILD_ENTRY", "13"},
                                   {"MIRREL_TEST_CHILD_REPORT", channel_text(::getpid(), false)},
                                   {"HOSTILE_FIXTURE_DIR", dir.path}}));
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int descriptors[request_descriptors] = {null, null, report[1]};
        const bool sent = send_message(socket, request, descriptors);
        ::close(null);
        ::close(report[1]);
        return sent ? child_of_traced_fork(pid) : -1;
    }
};

// A template killed inside the fork of a child, before it could record it: the child runs
// nothing. Killed once it has recorded the child, before its answer: the child runs its test,
// and the journal names it, for the runner to watch.
TEST(HostileTests, AForkedChildRunsItsTestOnlyOnceItsTemplateHasRecordedIt) {
    using namespace runner::child_wire;
    for (const bool recorded : {false, true}) {
        const FixtureDir dir;
        TracedTemplate traced(dir);
        ASSERT_TRUE(traced.serving()) << recorded;
        const pid_t child = traced.fork_stopped();
        ASSERT_GT(child, 0) << recorded;
        if (recorded) {
            ASSERT_TRUE(on_to_the_next_system_call(traced.pid));
        }
        kill_traced(traced.pid);
        int status = 0;
        ASSERT_TRUE(child_process::wait_within(child, status)) << recorded;

        const std::uint64_t entry = traced.journal->load();
        const std::vector<pid_t> ran = pids_in(dir / "ran");
        if (recorded) {
            EXPECT_EQ(journal_request(entry), 1u);
            EXPECT_EQ(journal_child(entry), child);
            EXPECT_EQ(ran, std::vector<pid_t>{child});
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_EQ(entry, 0u);
            EXPECT_TRUE(ran.empty()) << ran.size();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
        }
    }
}

// The template killed once it has recorded a child, before its answer: the runner learns of the
// child from the journal and watches it like any other. Its test runs once, and the run says
// that the template went.
TEST(HostileTests, AChildWhoseTemplateEndedBeforeAnsweringRunsOnceAndIsWatched) {
    const FixtureDir dir;
    std::vector<std::string> env = isolated;
    env.push_back("HOSTILE_FIXTURE_DIR=" + dir.path);
    Background runner({fixture, "--test-threads", "1", "--exact",
                       "a_waits_until_the_template_is_traced", "publishes_that_it_ran"},
                      env);
    const pid_t template_pid = pid_at(wait_for_line(dir / "template_known"), 0);
    ASSERT_GT(template_pid, 0);
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, template_pid, nullptr, PTRACE_O_TRACEFORK), 0);
    ::close(::open((dir / "traced").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const pid_t child = child_of_traced_fork(template_pid);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(on_to_the_next_system_call(template_pid));
    kill_traced(template_pid);

    const int status = runner.wait();
    const std::string out = read_file(runner.out_path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << out;
    EXPECT_NE(out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos) << out;
    EXPECT_EQ(pids_in(dir / "ran").size(), 1u);
    EXPECT_NE(read_file(runner.err_path).find("note: the template process"), std::string::npos);
}

}  // namespace
