// The statement's process on Linux: posix_spawn of the program's own image, in a process group
// of its own, its standard error and report channel read through pipes until it has ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/child_wire_linux.hpp"
#include "platform/environment.hpp"
#include "platform/owned_fd_posix.hpp"
#include "platform/statement_process.hpp"

namespace runner {
namespace {

// How long the statement's own children may hold its standard error open once it has ended.
constexpr int after_end_ms = 50;

// Above the descriptors the child's are arranged on: dup2 onto a descriptor's own number would
// leave it closed on exec.
OwnedFd above_child_fds(OwnedFd fd) {
    if (fd.get() > child_wire::report_fd_in_child) return fd;
    return OwnedFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, child_wire::report_fd_in_child + 1));
}

struct Pipe {
    OwnedFd read;
    OwnedFd write;
};

bool make_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = OwnedFd(fds[0]);
    pipe.write = above_child_fds(OwnedFd(fds[1]));
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return bool(pipe.write);
}

// Reads what is there; false once the writer has closed its end.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string failure(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

Expected<StatementRun, std::string> run_statement_process(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::string& report_channel_variable) {
    Pipe error_output;
    Pipe report;
    if (!make_pipe(error_output) || !make_pipe(report))
        return unexpected(failure("cannot create a pipe", errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_output.write.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report.write.get(), child_wire::report_fd_in_child);
    // A group of its own, so that what the statement starts ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::pair<std::string, std::string>> all = variables;
    all.emplace_back(report_channel_variable, child_wire::channel_text(::getpid(), false));
    std::vector<std::string> environment = environment_with(all);
    std::vector<std::string> arg_texts = args;
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<char*> envp = pointers_to(environment);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return unexpected(failure("cannot start the statement's process", failed));
    error_output.write.reset();
    report.write.reset();

    StatementRun run;
    bool open[2] = {true, true};
    int status = 0;
    bool ended = false;
    // Until it has ended and its pipes are at their end, or a short while after its end when a
    // process it started holds them open.
    for (int waited_after_end = 0; open[0] || open[1];) {
        pollfd polled[2] = {{open[0] ? error_output.read.get() : -1, POLLIN, 0},
                            {open[1] ? report.read.get() : -1, POLLIN, 0}};
        const int ready = ::poll(polled, 2, 10);
        if (ready < 0 && errno != EINTR) break;
        if (polled[0].revents != 0) open[0] = drain(error_output.read.get(), run.error_output);
        if (polled[1].revents != 0) open[1] = drain(report.read.get(), run.report);
        if (!ended) {
            pid_t reaped = 0;
            while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            ended = reaped == pid || reaped < 0;
        } else if ((waited_after_end += 10) >= after_end_ms) {
            break;
        }
    }
    ::kill(-pid, SIGKILL);
    if (!ended) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    drain(error_output.read.get(), run.error_output);
    drain(report.read.get(), run.report);
    if (WIFSIGNALED(status)) {
        run.end = {ChildEnd::How::signalled, WTERMSIG(status)};
    } else {
        run.end = {ChildEnd::How::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
    return run;
}

}  // namespace runner
