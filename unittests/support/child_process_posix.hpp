#pragma once

// The POSIX half of child_process.hpp.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace child_process {

struct Result {
    int exit_status = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

struct Spawn {
    std::vector<std::string> args;  // the program first
    std::vector<std::string> env;   // NAME=value, the child's whole environment
    // Where the child's standard output goes when not to stdout_fd: a temporary file read back
    // into Result::out, or this path (such as /dev/full), which is not read.
    std::string stdout_path;
    int stdout_fd = -1;  // when >= 0, the child's standard output is this descriptor
};

// How long a program a test runs may take: one that outlives it is ended and its test fails with
// a note, so that a hang costs that test rather than the whole CTest run.
constexpr std::chrono::seconds program_time_limit{120};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new empty file of our own; the caller removes it.
inline std::string temp_path() {
    char pattern[] = "/tmp/runner_e2e_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return pattern;
}

// Waits for the child to end, at most `limit`. A child still running then is shown with every
// process of the machine (which of them it started, and where each one waits, is what a hang is
// diagnosed from), then killed and reaped: false.
inline bool wait_within(pid_t pid, int& status, std::chrono::seconds limit = program_time_limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= give_up) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "process %d did not end within %lld s; the processes now:\n",
                 static_cast<int>(pid), static_cast<long long>(limit.count()));
    std::fflush(stderr);
    [[maybe_unused]] const int shown = std::system(
        "ps --ppid 2 -p 2 --deselect -o pid,ppid,pgid,stat,wchan:24,etime,args --forest >&2");
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

inline Result run(const Spawn& spawn) {
    const std::string out_path = spawn.stdout_path.empty() ? temp_path() : spawn.stdout_path;
    const std::string err_path = temp_path();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spawn.stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, spawn.stdout_fd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    for (const std::string& arg : spawn.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& var : spawn.env) envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + spawn.args.front());
    int status = 0;
    const bool ended = wait_within(pid, status);

    Result result;
    result.exit_status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (spawn.stdout_fd < 0 && spawn.stdout_path.empty()) {
        result.out = read_file(out_path);
        std::remove(out_path.c_str());
    }
    result.err = read_file(err_path);
    std::remove(err_path.c_str());
    if (!ended) {
        result.err += "\n[did not end within " + std::to_string(program_time_limit.count()) +
                      " s: ended by the test; the processes at that moment are on its standard "
                      "error]\n";
    }
    return result;
}

}  // namespace child_process
