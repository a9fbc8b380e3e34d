// A test program for the files a run writes (its log, its JUnit file, the test engines' marker
// and status files), run as a process by runner_report_files_test. Its test starts a program, as
// tests of tools do, and asks which descriptors that program was given: one of the run's own that
// reached it would let it write into the run's reports. Another test passes, for runs that are
// about the files alone.
//
// Started with REPORT_FILES_FIXTURE_LIST set, the program prints the descriptors it holds and
// ends before the runner is reached; REPORT_FILES_FIXTURE_EXPECTED is what such a program printed
// when started straight by the one that started this program (by default "0 1 2", the standard
// three): a program the test starts may hold those and no more.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mirrel/runner/register.hpp"

extern char** environ;

namespace {

constexpr const char* list_variable = "REPORT_FILES_FIXTURE_LIST";

// "0 1 2": the descriptors this process holds, but the one it reads them through.
std::string descriptors_held() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return "cannot read /proc/self/fd";
    std::set<int> held;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(dir)) held.insert(fd);
    }
    closedir(dir);
    std::string text;
    for (const int fd : held) text += (text.empty() ? "" : " ") + std::to_string(fd);
    return text;
}

// What this program prints when started again as a program of the test's, read from a pipe that
// only the started program holds open.
std::string descriptors_of_a_started_program() {
    int out[2];
    RUNNER_CHECK(pipe2(out, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Its own copy of the environment: setenv is no business of a test that may share the
    // process with others.
    std::string listing = std::string(list_variable) + "=1";
    std::vector<char*> env{listing.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) env.push_back(*variable);
    env.push_back(nullptr);
    char name[] = "report_files_fixture";
    char* argv[] = {name, nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char chunk[256];
    while (started == 0) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    runner::check_eq(started, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

}  // namespace

std::set<int> numbers_in(const std::string& text) {
    std::set<int> numbers;
    std::istringstream words(text);
    for (int number = 0; words >> number;) numbers.insert(number);
    return numbers;
}

// Compared as sets: in a child process the runner puts descriptors of its own on the lowest
// numbers past the standard three, closed on exec, where the test process may have been given
// some; none may be added.
RUNNER_TEST(started_program_holds_only_the_standard_descriptors) {
    const char* given = std::getenv("REPORT_FILES_FIXTURE_EXPECTED");
    const std::string expected = given != nullptr ? given : "0 1 2";
    const std::string held = descriptors_of_a_started_program();
    runner::context note("the started program holds ", held, "; the test's process was given ",
                         expected);
    std::set<int> added;
    for (const int fd : numbers_in(held)) {
        if (!numbers_in(expected).contains(fd)) added.insert(fd);
    }
    // Its standard output is the pipe it answers through: a listing without it read nothing.
    RUNNER_CHECK(numbers_in(held).contains(STDOUT_FILENO));
    runner::check_eq(added, std::set<int>{});
}

// For runs that are about the run's files alone.
RUNNER_TEST(passes) {}

int main(int argc, char** argv) {
    if (std::getenv(list_variable) != nullptr) {
        std::fputs(descriptors_held().c_str(), stdout);
        return 0;
    }
    // Descriptors of the program's own (close-on-exec), as a program's libraries hold before its
    // tests start. They also keep the run's files off the low numbers that a child's own
    // descriptors (its report channel, its image) take over in the child, where a descriptor that
    // leaked into it would go unseen.
    for (int held = 0; held >= 0 && held < 8;) held = open("/dev/null", O_RDONLY | O_CLOEXEC);
    runner::test_main(argc, argv);
    return 0;
}
