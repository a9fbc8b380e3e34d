// Tests that do to their runner what a careless or hostile test may: stop the template their
// processes are forked from, leave their process group, leave processes behind in sessions and
// groups of their own, carry names too long for any fixed buffer. Run by the hostile-test
// end-to-end tests, in both modes; every case passes or hangs as its name says, so that what is
// judged is the runner.
//
// With HOSTILE_FIXTURE_LOCK set, main first takes a lock on that file, as a program may at its
// start: a second copy of the program (the runner's template, a child started afresh) then blocks
// until the runner's own process ends. HOSTILE_FIXTURE_DIR names the directory where cases publish
// the pids of what they leave.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mirrel/runner/register.hpp"
#include "mirrel/runner/table.hpp"
#include "support/template_process_linux.hpp"

namespace {

std::string in_fixture_dir(const std::string& name) {
    const char* dir = std::getenv("HOSTILE_FIXTURE_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// Appends a line to a file of the fixture directory in one write, so that a reader sees whole
// lines.
void publish(const std::string& name, const std::string& line) {
    const int fd =
        ::open(in_fixture_dir(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    runner::check_ge(fd, 0);
    const std::string text = line + "\n";
    runner::check_eq(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

[[noreturn]] void hang() {
    for (;;) ::pause();
}

// Starts a grandchild that hangs, detached as `detach` does it in the child between them, which
// then exits: the grandchild's parent is gone before the test ends. Its pid is published.
void leave_a_detached_grandchild(void (*detach)()) {
    int ready[2];
    runner::check_eq(::pipe(ready), 0);
    const pid_t child = ::fork();
    runner::check_ge(child, 0);
    if (child == 0) {
        detach();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            hang();
        }
        const std::string text = std::to_string(grandchild) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(ready[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    char buffer[32] = {};
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer - 1);
    ::close(ready[0]);
    runner::check_gt(got, ssize_t{0});
    int status = 0;
    runner::check_eq(::waitpid(child, &status, 0), child);
    publish("grandchildren", std::string(buffer, static_cast<std::size_t>(got - 1)));
}

void in_a_new_session() {
    ::setsid();
}

void in_a_new_group() {
    ::setpgid(0, 0);
}

void leave_grandchildren() {
    leave_a_detached_grandchild(in_a_new_session);
    leave_a_detached_grandchild(in_a_new_group);
}

// Sent SIGSTOP, the template can answer no request: the run must go on without it.
RUNNER_TEST(a_stops_the_template) {
    if (const pid_t forked_from = template_process::the_template())
        runner::check_eq(::kill(forked_from, SIGSTOP), 0);
    publish("template_stopped", "1");
}

// Publishes the template the next test is forked from and returns once the program running the
// run has taken hold of it (it publishes "traced"), so that it watches that fork.
RUNNER_TEST(a_waits_until_the_template_is_traced) {
    publish("template_known", std::to_string(template_process::the_template()));
    struct stat info;
    for (int i = 0; i < 3000 && ::stat(in_fixture_dir("traced").c_str(), &info) != 0; ++i) {
        ::usleep(10 * 1000);
    }
    runner::check_eq(::stat(in_fixture_dir("traced").c_str(), &info), 0);
}

// Each returns only once the template has been stopped, so that with two workers too the tests
// after them are started after the stop, whatever order the runner finishes them in.
void wait_for_the_stop() {
    struct stat info;
    for (int i = 0; i < 2000 && ::stat(in_fixture_dir("template_stopped").c_str(), &info) != 0;
         ++i) {
        ::usleep(10 * 1000);
    }
    runner::check_eq(::stat(in_fixture_dir("template_stopped").c_str(), &info), 0);
}

RUNNER_TEST(b_after_the_stop_1) {
    wait_for_the_stop();
}
RUNNER_TEST(b_after_the_stop_2) {
    wait_for_the_stop();
}
RUNNER_TEST(b_after_the_stop_3) {
    wait_for_the_stop();
}

RUNNER_TEST(c_passes_1) {}
RUNNER_TEST(c_passes_2) {}
RUNNER_TEST(c_passes_3) {}

// Out of its own group and into its runner's: ending the group no longer reaches it.
// Stays out until it has been so for a while: a runner that makes its child a group leader after
// the child has started would otherwise put it back.
RUNNER_TEST(leaves_its_group_and_hangs) {
    const pid_t runners_group = ::getpgid(::getppid());
    for (int settled = 0; settled < 5;) {
        if (::getpgid(0) == runners_group) {
            ++settled;
        } else {
            runner::check_eq(::setpgid(0, runners_group), 0);
            settled = 0;
        }
        ::usleep(20 * 1000);
    }
    publish("left_the_group", std::to_string(::getpid()));
    hang();
}

RUNNER_TEST(detaches_grandchildren) {
    leave_grandchildren();
}

RUNNER_TEST(detaches_grandchildren_and_hangs) {
    leave_grandchildren();
    publish("hanging", std::to_string(::getpid()));
    hang();
}

// Run only when its process is told to: a process its runner never learned of must not run it.
RUNNER_TEST(publishes_that_it_ran) {
    publish("ran", std::to_string(::getpid()));
}

struct LongName {
    std::string_view name;
};
// Past a pipe's or a datagram's buffer, past what one argument may hold.
const std::string name_of_70_kib(70 * 1024, 'a');
const std::string name_of_300_kb(300 * 1000, 'b');
const LongName names_past_every_buffer[] = {{name_of_70_kib}, {name_of_300_kb}};

RUNNER_TABLE_TEST(long_names, names_past_every_buffer, row) {
    runner::check_ge(row.name.size(), std::size_t{70 * 1024});
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* lock = std::getenv("HOSTILE_FIXTURE_LOCK")) {
        const int fd = ::open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 3;
    }
    // As a program may start a server for its tests before it runs them: not the run's to end.
    // Only the program as its user started it (a test's process or the template is told by its
    // report channel).
    if (std::getenv("HOSTILE_FIXTURE_SERVER") != nullptr &&
        std::getenv("MIRREL_TEST_CHILD_REPORT") == nullptr) {
        char sleep[] = "sleep";
        char seconds[] = "300";
        char* server_args[] = {sleep, seconds, nullptr};
        pid_t server = 0;
        if (::posix_spawnp(&server, "sleep", nullptr, nullptr, server_args, environ) != 0) return 3;
        publish("server", std::to_string(server));
    }
    runner::test_main(argc, argv);
}
