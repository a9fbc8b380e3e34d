// Child processes on POSIX systems: posix_spawn of the program's own image (never fork: the
// parent may have threads), each child in a process group of its own, pipes for the output and
// the report, and one poll loop over all of them and a wake-up pipe.
//
// The wake-up pipe is written by the handlers of SIGCHLD and of the signals that ask the process
// to end. A child has ended when waitpid says so, whatever a program it started still holds open
// (the same on every kernel, and nothing that valgrind does not know); a signal to end makes the
// loop end every child's group, then the process as the signal asks.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

#include "base/exit_status.hpp"

extern char** environ;

namespace runner {
namespace {

// The descriptors the report channel and the program's image have in every child.
constexpr int report_fd_in_child = 3;
constexpr int image_fd_in_child = 4;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Moves the descriptor above those a child's are arranged on (dup2 onto its own number would keep
// close-on-exec set, and a descriptor copied later must not be overwritten first).
int moved_above_child_fds(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, image_fd_in_child + 1);
    ::close(fd);
    return copy;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

// Both ends closed on exec, the read end without blocking.
std::optional<Pipe> make_pipe() {
    int fds[2];
#if defined(__linux__)
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
#else
    // Elsewhere a child started by another thread meanwhile may inherit the ends.
    if (::pipe(fds) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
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
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// What a child finds in its report channel variable: "REPORT_FD,RUNNER_PID,IMAGE_FD".
struct ChannelWords {
    int report_fd = -1;
    pid_t runner = 0;
    int image_fd = -1;  // -1 when the child was not started from an image descriptor
};

std::string channel_text(pid_t runner, bool with_image) {
    return std::to_string(report_fd_in_child) + "," + std::to_string(runner) + "," +
           std::to_string(with_image ? image_fd_in_child : -1);
}

std::optional<ChannelWords> channel_words(std::string_view channel) {
    ChannelWords words;
    const char* at = channel.data();
    const char* end = channel.data() + channel.size();
    auto number = [&](auto& into, bool last) {
        const auto parsed = std::from_chars(at, end, into);
        if (parsed.ec != std::errc()) return false;
        at = parsed.ptr;
        if (last) return at == end;
        if (at == end || *at != ',') return false;
        ++at;
        return true;
    };
    if (!number(words.report_fd, false) || !number(words.runner, false) ||
        !number(words.image_fd, true))
        return std::nullopt;
    return words;
}

// The parent's environment with the command's variables set on top.
std::vector<std::string> child_environment(const ChildCommand& command, bool with_image) {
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
    result.push_back(command.report_channel_variable + "=" + channel_text(::getpid(), with_image));
    return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The image the program started with, held open so that children run it even after the file
// was replaced (a rebuild during the run) or removed. Under valgrind, opening /proc/self/exe
// gives the program valgrind runs, not the tool. -1 where there is no such file to open.
int open_own_image() {
#if defined(__linux__)
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : moved_above_child_fds(fd);
#else
    return -1;
#endif
}

ChildEnd end_from_status(int status) {
    if (WIFSIGNALED(status)) return {ChildEnd::How::signalled, WTERMSIG(status)};
    return {ChildEnd::How::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool for_lack_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
}

StartFailure start_failure(std::string_view what, int error) {
    return {std::string(what) + ": " + std::strerror(error), for_lack_of_resources(error)};
}

// Written by the signal handlers only; read by the loop. The handlers need them where a signal
// finds them: one ChildProcesses at a time owns them.
volatile sig_atomic_t ending_signal = 0;
int wake_fd = -1;

void on_signal(int signal) {
    const int saved = errno;
    if (signal != SIGCHLD && ending_signal == 0) ending_signal = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_fd, &byte, 1);
    errno = saved;
}

// The signals that ask a process to end, and are taken over while children run.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

struct ChildProcesses::State {
    struct Child {
        std::size_t id = 0;
        pid_t pid = 0;
        int output = -1;  // -1 when not captured or at its end
        int report = -1;
        bool exited = false;
        ChildRun run;
    };
    int image = open_own_image();
    Pipe wake;
    std::vector<Child> children;
    struct sigaction child_action_before {};
    struct Taken {
        int signal;
        struct sigaction before;
    };
    std::vector<Taken> taken;

    State() {
        ending_signal = 0;
        make_wake_pipe();
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &action, &child_action_before);
        for (const int signal : ending_signals) {
            struct sigaction before {};
            ::sigaction(signal, nullptr, &before);
            // A signal the process was told to ignore (nohup) stays ignored.
            if (before.sa_handler == SIG_IGN) continue;
            ::sigaction(signal, &action, nullptr);
            taken.push_back({signal, before});
        }
    }

    ~State() {
        end_children();
        restore_signals();
        close_fd(image);
        close_fd(wake.read);
        close_fd(wake.write);
        wake_fd = -1;
        // A signal to end that came after the last wait: the children are gone, the process
        // ends now.
        if (ending_signal != 0) end_process(ending_signal);
    }

    // False when there is none to be had (too many open files): no child can be waited for.
    bool make_wake_pipe() {
        if (wake.read >= 0) return true;
        std::optional<Pipe> pipe = make_pipe();
        if (!pipe) return false;
        wake = *pipe;
        ::fcntl(wake.write, F_SETFL, O_NONBLOCK);
        wake_fd = wake.write;
        return true;
    }

    void restore_signals() {
        for (const Taken& signal : taken) ::sigaction(signal.signal, &signal.before, nullptr);
        taken.clear();
        ::sigaction(SIGCHLD, &child_action_before, nullptr);
    }

    // Each child with everything in its process group: what the test started goes too.
    void end_children() {
        for (Child& child : children) {
            if (!child.exited) ::kill(-child.pid, SIGKILL);
        }
        for (Child& child : children) {
            int status = 0;
            while (!child.exited && ::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            release(child);
        }
        children.clear();
    }

    [[noreturn]] static void end_process(int signal) {
        std::fflush(nullptr);
        ::signal(signal, SIG_DFL);
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
        ::raise(signal);
        std::_Exit(128 + signal);
    }

    // When a signal to end has come: ends the children, then the process.
    void end_if_asked() {
        const int signal = ending_signal;
        if (signal == 0) return;
        end_children();
        restore_signals();
        end_process(signal);
    }

    // Reaps the children that have ended, without waiting.
    void reap_ended() {
        for (Child& child : children) {
            if (child.exited) continue;
            int status = 0;
            pid_t reaped = 0;
            while ((reaped = ::waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            if (reaped == child.pid) {
                child.exited = true;
                child.run.end = end_from_status(status);
            } else if (reaped < 0) {
                // Reaped elsewhere (SIGCHLD ignored before this process took it over): its
                // status is lost, and it ended without a report being read.
                child.exited = true;
                child.run.end = {ChildEnd::How::exited, -1};
            }
        }
    }

    static void release(Child& child) {
        close_fd(child.output);
        close_fd(child.report);
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {}

ChildProcesses::~ChildProcesses() = default;

std::size_t ChildProcesses::running() const {
    return state_->children.size();
}

std::optional<StartFailure> ChildProcesses::start(std::size_t id, const ChildCommand& command) {
    state_->end_if_asked();
    if (!state_->make_wake_pipe()) return start_failure("cannot create a pipe", errno);
    std::optional<Pipe> report = make_pipe();
    if (!report) return start_failure("cannot create a pipe", errno);
    std::optional<Pipe> output;
    if (command.capture_output) {
        output = make_pipe();
        if (!output) {
            const int error = errno;
            close_fd(report->read);
            close_fd(report->write);
            return start_failure("cannot create a pipe", error);
        }
    }
    if (report->write == report_fd_in_child) report->write = moved_above_child_fds(report->write);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own process group is not the terminal's: a test that reads the terminal would stop.
    if (::isatty(STDIN_FILENO)) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, output->write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output->write, STDERR_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, report->write, report_fd_in_child);
    // The image through a descriptor the child keeps across exec: a tool that runs the program
    // (valgrind's launcher) opens it again by that name after the exec.
    const bool with_image = state_->image >= 0;
    if (with_image) posix_spawn_file_actions_adddup2(&actions, state_->image, image_fd_in_child);
    const std::string program =
        with_image ? "/proc/self/fd/" + std::to_string(image_fd_in_child) : "/proc/self/exe";

    // A group of its own, so that ending the child ends what its test started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> args = command.args;
    std::vector<std::string> environment = child_environment(command, with_image);
    std::vector<char*> argv = pointers_to(args);
    std::vector<char*> envp = pointers_to(environment);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    close_fd(report->write);
    if (output) close_fd(output->write);
    if (failed != 0) {
        close_fd(report->read);
        if (output) close_fd(output->read);
        return start_failure("cannot start a child process", failed);
    }
    State::Child child;
    child.id = id;
    child.pid = pid;
    child.output = output ? output->read : -1;
    child.report = report->read;
    child.run.id = id;
    state_->children.push_back(std::move(child));
    return std::nullopt;
}

std::optional<ChildRun> ChildProcesses::end(std::size_t id) {
    auto& children = state_->children;
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const State::Child& child) { return child.id == id; });
    if (found == children.end()) return std::nullopt;
    State::Child& child = *found;
    int status = 0;
    pid_t reaped = 0;
    if (!child.exited) {
        while ((reaped = ::waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (reaped == 0) {
            // Still running: the whole group goes, so that nothing the test started holds its
            // output open or lives on.
            ::kill(-child.pid, SIGKILL);
            while ((reaped = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
            }
            child.run.ended_by_runner = true;
        }
        child.exited = true;
        child.run.end =
            reaped == child.pid ? end_from_status(status) : ChildEnd{ChildEnd::How::exited, -1};
    }
    if (child.output >= 0) drain(child.output, child.run.output);
    if (child.report >= 0) drain(child.report, child.run.report);
    State::release(child);
    ChildRun run = std::move(child.run);
    children.erase(found);
    return run;
}

std::optional<ChildRun> ChildProcesses::wait_any(std::optional<Clock::time_point> deadline) {
    auto& children = state_->children;
    std::vector<pollfd> polled;
    std::vector<std::size_t> owner;
    for (;;) {
        state_->end_if_asked();
        state_->reap_ended();
        // A child is done once it has ended and its pipes are drained.
        for (std::size_t i = 0; i < children.size(); ++i) {
            State::Child& child = children[i];
            if (!child.exited) continue;
            if (child.output >= 0) drain(child.output, child.run.output);
            if (child.report >= 0) drain(child.report, child.run.report);
            State::release(child);
            ChildRun run = std::move(child.run);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            return run;
        }
        if (children.empty()) return std::nullopt;

        polled.clear();
        owner.clear();
        polled.push_back({state_->wake.read, POLLIN, 0});
        owner.push_back(0);
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (int fd : {children[i].output, children[i].report}) {
                if (fd < 0) continue;
                polled.push_back({fd, POLLIN, 0});
                owner.push_back(i);
            }
        }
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
        if (ready <= 0) continue;
        if (polled[0].revents != 0) {
            std::string wakes;
            drain(state_->wake.read, wakes);
        }
        for (std::size_t k = 1; k < polled.size(); ++k) {
            if (polled[k].revents == 0) continue;
            State::Child& child = children[owner[k]];
            if (polled[k].fd == child.output) {
                if (!drain(child.output, child.run.output)) close_fd(child.output);
            } else if (polled[k].fd == child.report) {
                if (!drain(child.report, child.run.report)) close_fd(child.report);
            }
        }
    }
}

void claim_report_channel(std::string_view channel) {
    const std::optional<ChannelWords> words = channel_words(channel);
    if (!words) return;
    ::fcntl(words->report_fd, F_SETFD, FD_CLOEXEC);
    // The image was this process's way in; programs the test starts have no use for it.
    if (words->image_fd >= 0) ::close(words->image_fd);
#if defined(__linux__)
    // Ends with its runner, even one killed without warning; a runner that died before this
    // line is seen by its pid.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != words->runner) std::_Exit(exit_failure);
#endif
}

bool write_to_report_channel(std::string_view channel, std::string_view bytes) {
    const std::optional<ChannelWords> words = channel_words(channel);
    if (!words) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(words->report_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace runner
