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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mirrel/runner/register.hpp"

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

struct Sibling {
    pid_t pid = 0;
    unsigned long long started = 0;  // in clock ticks since boot
};

// The siblings of this process (its runner's other children) with this command name. A test's
// process forked a moment ago may still carry its template's name, so the template is told by
// its age: it is older than every process forked from it.
std::vector<Sibling> siblings_named(const std::string& name) {
    std::vector<Sibling> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid_text = entry.path().filename().string();
        if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "PID (COMM) STATE PPID ...": the command name ends at the last ')'; the start time is
        // the 20th field after it.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        std::string skipped;
        for (int field = 0; field < 17 && fields; ++field) fields >> skipped;
        unsigned long long started = 0;
        if (!(fields >> started)) continue;
        if (parent == ::getppid() && line.substr(open + 1, close - open - 1) == name) {
            found.push_back({static_cast<pid_t>(std::stol(pid_text)), started});
        }
    }
    return found;
}

// The template this process was forked from: the oldest sibling under its name; 0 when none.
pid_t the_template() {
    const std::vector<Sibling> found = siblings_named("test-template");
    const auto oldest =
        std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.started < b.started || (a.started == b.started && a.pid < b.pid);
        });
    return oldest == found.end() ? 0 : oldest->pid;
}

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
