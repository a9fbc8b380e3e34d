// Child processes on Linux: posix_spawn of the running program's own file (never fork: the
// parent may have threads), pipes for the output and the report, and one poll loop over all of them. A pidfd
// tells when a child has ended even if a program it started still holds its output pipe open.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"

// Walked by child_environment up to its null entry.
extern char** environ;

namespace runner {
namespace {

// The descriptor the report channel has in every child.
constexpr int report_fd_in_child = 3;

// Resets the number as well, so a second call does nothing and wait_any can read -1 as a pipe at
// its end.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

std::optional<Pipe> make_pipe() {
    int fds[2];
    // Close-on-exec keeps these ends out of other children; an inherited write end would delay the
    // end of file that drain looks for. Only the read end is made non-blocking, so a child's
    // writes still wait on a full pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return Pipe{fds[0], fds[1]};
}

// Reads what is there now; false once the writer has closed its end.
bool drain(int fd, std::string& into) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero is end of file. EAGAIN means empty for now but still open, hence true; other errors
        // count as closed, so the caller stops polling the descriptor.
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// The parent's environment with the command's variables set on top.
std::vector<std::string> child_environment(const ChildCommand& command) {
    // Inherited entries that are set again are left out, so that the old value cannot be found
    // first. From `A=1` the name compared is `A`.
    std::vector<std::string> result;
    auto overridden = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == command.report_channel_variable) return true;
        return std::any_of(command.environment.begin(), command.environment.end(),
                           [&](const auto& variable) { return variable.first == name; });
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!overridden(*entry)) result.emplace_back(*entry);
    }
    for (const auto& [name, value] : command.environment) result.push_back(name + "=" + value);
    result.push_back(command.report_channel_variable + "=" + std::to_string(report_fd_in_child));
    return result;
}

// The pointers lead into the strings, so `texts` must outlive the result unchanged. The final null
// marks the end of the list for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The running program's file. Its name rather than /proc/self/exe itself: under a tool that runs
// the program on a virtual machine (valgrind), /proc/self/exe is the tool, but reading the link
// gives the program. A program whose file is gone since it started is still started through the
// link, which the kernel keeps to the running image.
std::string own_executable() {
    constexpr std::string_view self = "/proc/self/exe";
    char path[4096];
    const ssize_t length = ::readlink(self.data(), path, sizeof path);
    // readlink adds no terminator and cuts a long path silently; a length that fills the buffer
    // may be such a cut and leaves no room for the terminator.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::string(self);
    path[length] = '\0';
    const std::string_view name(path, static_cast<std::size_t>(length));
    if (name.ends_with(" (deleted)") || ::access(path, X_OK) != 0) return std::string(self);
    return std::string(name);
}

ChildEnd end_from_status(int status) {
    if (WIFSIGNALED(status)) return {ChildEnd::How::signalled, WTERMSIG(status)};
    return {ChildEnd::How::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// Holds the children started and not yet returned by wait_any. Child has no destructor, so release
// must be called before an entry goes.
struct ChildProcesses::State {
    struct Child {
        std::size_t id = 0;
        pid_t pid = 0;
        int pidfd = -1;   // -1 when the kernel has none to give
        int output = -1;  // -1 when not captured or at its end
        int report = -1;
        // Set when the pidfd polls readable; the child is reaped on a later pass, perhaps in a
        // later call, since each call returns one child at most.
        bool exited = false;
        ChildRun run;
    };
    std::string program = own_executable();
    std::vector<Child> children;

    static void release(Child& child) {
        close_fd(child.output);
        close_fd(child.report);
        close_fd(child.pidfd);
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {}

ChildProcesses::~ChildProcesses() {
    // Killed first so that the wait is short, then reaped so that no zombie stays.
    for (State::Child& child : state_->children) {
        ::kill(child.pid, SIGKILL);
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        State::release(child);
    }
}

std::size_t ChildProcesses::running() const {
    return state_->children.size();
}

// Returns nullopt once the child is started and recorded for wait_any, otherwise the reason, with
// the pipes closed and nothing recorded.
std::optional<std::string> ChildProcesses::start(std::size_t id, const ChildCommand& command) {
    std::optional<Pipe> report = make_pipe();
    if (!report) return std::string("cannot create a pipe: ") + std::strerror(errno);
    std::optional<Pipe> output;
    if (command.capture_output) {
        output = make_pipe();
        if (!output) {
            // Saved because close may change errno.
            const int error = errno;
            close_fd(report->read);
            close_fd(report->write);
            return std::string("cannot create a pipe: ") + std::strerror(error);
        }
    }
    // dup2 onto its own number would keep close-on-exec set.
    if (report->write == report_fd_in_child) {
        // Takes the lowest free number from 4 up, so the dup2 onto 3 below joins two different
        // numbers.
        const int moved = ::fcntl(report->write, F_DUPFD_CLOEXEC, report_fd_in_child + 1);
        close_fd(report->write);
        report->write = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added. Output comes first because its write end may itself be
    // number 3, which the report's dup2 replaces.
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, output->write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output->write, STDERR_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, report->write, report_fd_in_child);

    // Copies, since argv wants non-const characters; they must live until posix_spawn returns.
    std::vector<std::string> args = command.args;
    std::vector<std::string> environment = child_environment(command);
    std::vector<char*> argv = pointers_to(args);
    std::vector<char*> envp = pointers_to(environment);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, state_->program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    // While the parent held a write end, reading would never reach end of file, even with the
    // child gone.
    close_fd(report->write);
    if (output) close_fd(output->write);
    // posix_spawn returns the error number instead of setting errno.
    if (failed != 0) {
        close_fd(report->read);
        if (output) close_fd(output->read);
        return std::string("cannot start a child process: ") + std::strerror(failed);
    }
    State::Child child;
    child.id = id;
    child.pid = pid;
    // A kernel without this call gives -1, and wait_any then goes by the end of both pipes.
    child.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    child.output = output ? output->read : -1;
    child.report = report->read;
    child.run.id = id;
    state_->children.push_back(std::move(child));
    return std::nullopt;
}

// Each pass looks for a finished child before it polls, so one already seen to end is returned
// even past the deadline. nullopt means no children left, the deadline reached or poll failed.
std::optional<ChildRun> ChildProcesses::wait_any(std::optional<Clock::time_point> deadline) {
    auto& children = state_->children;
    std::vector<pollfd> polled;
    std::vector<std::size_t> owner;
    for (;;) {
        // A child is done when it has ended and its pipes are drained, or, without a pidfd, when
        // both pipes are at their end.
        for (std::size_t i = 0; i < children.size(); ++i) {
            State::Child& child = children[i];
            const bool pipes_closed = child.output < 0 && child.report < 0;
            if (!child.exited && !(child.pidfd < 0 && pipes_closed)) continue;
            // The last output may still lie in the pipes and would be lost on release.
            if (child.output >= 0) drain(child.output, child.run.output);
            if (child.report >= 0) drain(child.report, child.run.report);
            int status = 0;
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            child.run.end = end_from_status(status);
            State::release(child);
            ChildRun run = std::move(child.run);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            return run;
        }
        if (children.empty()) return std::nullopt;

        polled.clear();
        owner.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (int fd : {children[i].pidfd, children[i].output, children[i].report}) {
                if (fd < 0) continue;
                polled.push_back({fd, POLLIN, 0});
                // Entry k of `polled` belongs to children[owner[k]]; two children with three open
                // descriptors each give 0, 0, 0, 1, 1, 1.
                owner.push_back(i);
            }
        }
        // -1 waits without limit. With a deadline, 1.2 ms left becomes 2, and the cap of 2^30 ms,
        // about 12 days, keeps the count within int; a wait cut off by the cap goes round again.
        int timeout = -1;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) return std::nullopt;
            // Rounded up, so that the wait never ends before the deadline.
            timeout = static_cast<int>(std::min<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
        }
        const int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready == 0 && deadline && Clock::now() >= *deadline) return std::nullopt;
        for (std::size_t k = 0; k < polled.size(); ++k) {
            // A hang-up sets revents though only POLLIN was asked for, and drain then meets end of
            // file. Closing the descriptor keeps it out of the next poll, which would otherwise
            // return at once each time.
            if (polled[k].revents == 0) continue;
            State::Child& child = children[owner[k]];
            if (polled[k].fd == child.pidfd) {
                child.exited = true;
            } else if (polled[k].fd == child.output) {
                if (!drain(child.output, child.run.output)) close_fd(child.output);
            } else if (polled[k].fd == child.report) {
                if (!drain(child.report, child.run.report)) close_fd(child.report);
            }
        }
    }
}

namespace {

// The whole text must be a number: `3` gives 3, `3x` and empty text give -1.
int channel_fd(std::string_view channel) {
    int fd = -1;
    const auto parsed = std::from_chars(channel.data(), channel.data() + channel.size(), fd);
    return parsed.ec == std::errc() && parsed.ptr == channel.data() + channel.size() ? fd : -1;
}

}  // namespace

std::optional<std::string> take_report_channel(std::string_view variable) {
    const std::string name(variable);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied before unsetenv, which may invalidate the pointer. With the variable gone and the
    // descriptor close-on-exec, programs the test executes neither see the channel nor hold it
    // open.
    std::string channel = value;
    ::unsetenv(name.c_str());
    const int fd = channel_fd(channel);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return channel;
}

bool write_to_report_channel(std::string_view channel, std::string_view bytes) {
    const int fd = channel_fd(channel);
    if (fd < 0) return false;
    // write may take only part of the bytes; the loop goes on from there. An empty report succeeds
    // without a write.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The crash note calls this in a signal handler, so it returns views of literals and allocates
// nothing; an unlisted signal gives an empty view.
std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGILL:
            return "SIGILL";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGKILL:
            return "SIGKILL";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGALRM:
            return "SIGALRM";
        case SIGTERM:
            return "SIGTERM";
        case SIGSYS:
            return "SIGSYS";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGXFSZ:
            return "SIGXFSZ";
        default:
            return {};
    }
}

std::string_view exception_name(long long) {
    return {};
}

}  // namespace runner
