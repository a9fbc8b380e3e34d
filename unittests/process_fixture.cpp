// A test program whose cases act on processes, as tests of programs that start others do: one
// forks and lets both copies return, one leaves a program running that holds its output, one
// starts a program and then waits to be released. Run as a process by the isolation tests; the
// directory in PROCESS_FIXTURE_DIR is where the cases leave process ids and look for their release;
// with PROCESS_FIXTURE_NO_THREADS set, every thread creation fails as at a thread limit, so that
// tests run on the runner's own thread; with PROCESS_FIXTURE_EARLY_THREAD set, a thread started
// before main keeps the runner from forking children from a template (each starts afresh).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "mirrel/runner/register.hpp"
#include "run.hpp"

extern char** environ;

namespace {

// Set in the copy a test forked, once that copy returns to the runner: from then on nothing may be
// allocated there. The copy of a process with other threads holds only the forking one, and an
// allocator lock another thread held at that moment would stay locked in it for good.
volatile std::sig_atomic_t copy_returned = 0;
constexpr int allocated_in_copy = 86;

}  // namespace

void* operator new(std::size_t size) {
    if (copy_returned) _exit(allocated_in_copy);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

// The cases that leave files fail without a directory given, rather than write where they run.
std::string in_fixture_dir(const std::string& name) {
    const char* dir = std::getenv("PROCESS_FIXTURE_DIR");
    RUNNER_CHECK(dir != nullptr);
    return std::string(dir) + "/" + name;
}

// Written whole or not at all: a reader never sees half a line.
void publish(const std::string& name, const std::string& text) {
    const std::string path = in_fixture_dir(name);
    std::ofstream(path + ".part") << text;
    RUNNER_CHECK(std::rename((path + ".part").c_str(), path.c_str()) == 0);
}

// `sleep SECONDS`, which keeps this process's output descriptors open as long as it runs.
pid_t start_sleeper(const char* seconds) {
    char sleep[] = "sleep";
    char* argv[] = {sleep, const_cast<char*>(seconds), nullptr};
    pid_t pid = 0;
    runner::check_eq(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

// The wait status of a copy of this process that runs `end` and no further.
int status_of_a_copy_that(void (*end)()) {
    const pid_t copy = fork();
    runner::check_ge(copy, 0);
    if (copy == 0) end();
    int status = 0;
    runner::check_eq(waitpid(copy, &status, 0), copy);
    return status;
}

[[maybe_unused]] const bool early_thread = [] {
    if (std::getenv("PROCESS_FIXTURE_EARLY_THREAD") == nullptr) return false;
    std::thread([] {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    return true;
}();

}  // namespace

RUNNER_TEST(blocks_until_released) {
    const pid_t sleeper = start_sleeper("300");
    publish("pids", std::to_string(getpid()) + " " + std::to_string(sleeper) + "\n");
    struct stat info;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (stat(in_fixture_dir("release").c_str(), &info) != 0 &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// The copy returns first, and the runner ends it before it allocates anything; the original then
// returns too, as a test that forgot to end its copy would.
RUNNER_TEST(forks_and_returns) {
    const pid_t copy = fork();
    runner::check_ge(copy, 0);
    if (copy == 0) {
        copy_returned = 1;
        return;
    }
    int status = 0;
    runner::check_eq(waitpid(copy, &status, 0), copy);
    runner::check_eq(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// The program it leaves behind holds the test's output open long after the test has ended.
RUNNER_TEST(leaves_a_program_running) {
    publish("left_running", std::to_string(start_sleeper("30")) + "\n");
}

// The copy leaves through exit(), or dies of an abort, as a forked helper of a test may: that
// says nothing of the test, ends no report and removes none of the run's files.
RUNNER_TEST(forks_and_the_copy_exits) {
    const int status = status_of_a_copy_that([] { std::exit(0); });
    runner::check_eq(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

RUNNER_TEST(forks_and_the_copy_aborts) {
    const int status = status_of_a_copy_that([] { std::abort(); });
    runner::check_eq(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGABRT);
}

// A program the test starts finds SIGPIPE at its default and no signal blocked: `yes` writing
// into a pipe whose reader has gone is ended by the signal, as in a shell's `yes | head -c 1`.
RUNNER_TEST(starts_programs_with_default_signals) {
    int ends[2];
    runner::check_eq(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    char yes[] = "yes";
    char* argv[] = {yes, nullptr};
    pid_t pid = 0;
    runner::check_eq(posix_spawnp(&pid, "yes", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    char byte = 0;
    runner::check_eq(read(ends[0], &byte, 1), ssize_t{1});
    close(ends[0]);
    int status = 0;
    runner::check_eq(waitpid(pid, &status, 0), pid);
    runner::check_eq(WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status), SIGPIPE);

    // The mask, seen from a program started in turn.
    FILE* status_file = popen("grep '^SigBlk:' /proc/self/status", "r");
    RUNNER_CHECK(status_file != nullptr);
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, status_file) != nullptr;
    pclose(status_file);
    RUNNER_CHECK(got);
    runner::check_eq(std::string(line), std::string("SigBlk:\t0000000000000000\n"));
}

RUNNER_TEST(passes) {}

int main(int argc, char** argv) {
    runner::RunConfig config;
    if (std::getenv("PROCESS_FIXTURE_NO_THREADS") != nullptr) {
        config.start_thread = [](std::function<void()>) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
    const std::vector<const runner::TestDescriptor*> tests = runner::registered_tests();
    return runner::run_tests_with(std::vector<std::string>(argv, argv + argc), tests,
                                  runner::process_environment(), config);
}
