// A test program whose cases each change what a process keeps between tests (a global, the
// working directory, an environment variable, an open descriptor) after checking that no case
// before it did: run isolated, in any order and on any number of workers, every case passes only
// if no case sees another's changes. Built twice: as is, its children are forked from the
// runner's template, and one case ends that template; with FIXTURE_STARTS_A_THREAD, a static
// initializer starts a thread that lives as long as the process, so the runner must start every
// child afresh, and one case checks that it did.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mirrel/runner/register.hpp"
#include "support/template_process_linux.hpp"

namespace {

int changed_by_a_test = 0;
constexpr int descriptor_left_open = 200;
constexpr const char* variable_left_set = "FORK_TEMPLATE_FIXTURE_LEFT_BY_A_TEST";

void sees_no_change_then_changes_everything() {
    runner::check_eq(changed_by_a_test, 0);
    runner::check_ne(std::filesystem::current_path(), std::filesystem::path("/"));
    runner::check_eq(std::getenv(variable_left_set), static_cast<const char*>(nullptr));
    runner::check_eq(::fcntl(descriptor_left_open, F_GETFD), -1);

    changed_by_a_test = 1;
    std::filesystem::current_path("/");
    ::setenv(variable_left_set, "1", 1);
    const int fd = ::open("/dev/null", O_RDONLY);
    runner::check_ge(fd, 0);
    runner::check_eq(::dup2(fd, descriptor_left_open), descriptor_left_open);
}

using template_process::the_template;

#if defined(FIXTURE_STARTS_A_THREAD)
// As a logging or metrics library may do: a thread started before main, for the life of the
// process.
const bool thread_started = [] {
    std::thread([] {
        for (;;) ::pause();
    }).detach();
    return true;
}();

// A child forked from a process with that thread would not have it: this one was started afresh.
RUNNER_TEST(has_the_thread_its_initializer_started) {
    const auto threads = std::filesystem::directory_iterator("/proc/self/task");
    runner::check_ge(std::distance(begin(threads), end(threads)), 2);
    runner::check_eq(the_template(), pid_t{0});
}
#else
// The state of a process ('Z' once it has ended and waits to be reaped), or 0 once it is gone.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
    char state = 0;
    std::sscanf(line.c_str() + line.rfind(')') + 1, " %c", &state);
    return state;
}

RUNNER_TEST(runs_forked_from_the_template) {
    runner::check_ne(the_template(), pid_t{0});
    // Named for what it runs from the moment it was forked, never for its template.
    std::ifstream name("/proc/self/comm");
    std::string comm;
    std::getline(name, comm);
    runner::check_ne(comm, std::string("test-template"));
}

// As the system's out-of-memory killer might: the run goes on without it.
RUNNER_TEST(kills_the_template, .ignore = true, .ignore_message = "run with --ignored") {
    const pid_t forked_from = the_template();
    runner::check_ne(forked_from, pid_t{0});
    runner::check_eq(::kill(forked_from, SIGKILL), 0);
    // Dead before this test ends, so that its runner has it to see whenever it next looks.
    while (state_of(forked_from) != 'Z' && state_of(forked_from) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
#endif

RUNNER_TEST(state_1) {
    sees_no_change_then_changes_everything();
}
RUNNER_TEST(state_2) {
    sees_no_change_then_changes_everything();
}
RUNNER_TEST(state_3) {
    sees_no_change_then_changes_everything();
}
RUNNER_TEST(state_4) {
    sees_no_change_then_changes_everything();
}

}  // namespace
