// Child processes on Linux: each child in a process group of its own, a pipe for the output, a
// pipe for the report, and one poll loop over all of them and a wake-up pipe.
//
// Children are forked from a template: the program's own image started once per run with
// posix_spawn (the runner itself is never forked: it may have threads), told by its report
// channel variable to serve as the template. It runs no test and stays single-threaded; for each
// test it receives the test's arguments and variables over a Unix socket with the write ends of
// the pipes the runner made (SCM_RIGHTS), and clones itself with CLONE_PARENT, so that the child
// is the runner's own: the runner makes and reads every pipe and reaps every child in one wait
// loop, as for a child it started itself, and the template never holds a read end or a child.
// The template records each child in a journal the runner shares before it answers, and a child
// runs nothing until it is recorded: a runner that loses its template mid-request learns there of
// the child it forked (child_wire_linux.hpp).
// When the program started a thread before main (the template refuses then), or the template has
// died, children are started afresh with posix_spawn. The template's own side is in
// fork_template_linux.cpp, what passes between them in child_wire_linux.*.
//
// The wake-up pipe is written by the handlers of SIGCHLD and of the signals that ask the process
// to end. A child has ended when waitpid says so, whatever a program it started still holds open
// (the same on every kernel, and nothing that valgrind does not know); a signal to end makes the
// loop end every child and what it started, then the process as the signal asks. What a test
// starts stays within reach however it detaches: its child adopts the orphans below it, and the
// runner those a child leaves when it ends (platform/run_processes.hpp), which are ended then.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/child_wire_linux.hpp"
#include "platform/ending_signals.hpp"
#include "platform/environment.hpp"
#include "platform/owned_fd_posix.hpp"
#include "platform/run_processes.hpp"

#include "base/exit_status.hpp"
#include "base/expected.hpp"

namespace runner {

using namespace child_wire;

namespace {

using Clock = std::chrono::steady_clock;

// The longest the runner waits for its template to start (the program's static initialisation and
// the start of main, under a sanitizer or valgrind too) and to answer a request (a clone): past
// them it is stuck, and forking is given up for the run.
constexpr auto template_start_limit = std::chrono::seconds(30);
constexpr auto template_answer_limit = std::chrono::seconds(5);
// How often a wait on the template looks whether it was stopped (SIGSTOP from a test, say), which
// no limit need wait for.
constexpr auto template_look_interval = std::chrono::milliseconds(100);
// The longest the runner waits for a process it sent SIGKILL to: one stuck in the kernel is left
// to a later sweep rather than hang the run.
constexpr auto killed_process_limit = std::chrono::seconds(5);

// Why a step the system refused failed: its error number.
struct SystemError {
    int number = 0;
};

Unexpected<SystemError> last_error() {
    return unexpected(SystemError{errno});
}

// Moves the descriptor above those a child's or the template's are arranged on (dup2 onto its
// own number would keep close-on-exec set, and a descriptor copied later must not be overwritten
// first).
OwnedFd moved_above_child_fds(OwnedFd fd) {
    return OwnedFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, journal_fd_in_template + 1));
}

// The runner's end and the child's end of a channel.
struct Pipe {
    OwnedFd read;
    OwnedFd write;
};

// Both ends closed on exec, the read end without blocking.
Expected<Pipe, SystemError> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_error();
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return Pipe{OwnedFd(fds[0]), OwnedFd(fds[1])};
}

// Reads what is there now into a text or a test's output; false once the writer has closed its
// end.
template <class Text>
bool drain(int fd, Text& into) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// The variables a child is given: the command's, and its report channel.
std::vector<std::pair<std::string, std::string>> child_variables(const ChildCommand& command,
                                                                 bool with_image) {
    std::vector<std::pair<std::string, std::string>> variables = command.environment;
    variables.emplace_back(command.report_channel_variable, channel_text(::getpid(), with_image));
    return variables;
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
// gives the program valgrind runs, not the tool. Empty where there is no such file to open.
OwnedFd open_own_image() {
    OwnedFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    return fd ? moved_above_child_fds(std::move(fd)) : OwnedFd();
}

// How a started program's standard descriptors are set: -1 keeps the runner's own.
struct StartedStreams {
    int output = -1;              // standard output and standard error, when captured
    bool output_to_null = false;  // standard output to /dev/null (standard error stays)
    int channel = -1;             // the descriptor it finds at report_fd_in_child
    int journal = -1;             // the template's journal, at journal_fd_in_template
};

// Starts the program's image (held open in `image`, or /proc/self/exe) in a process group of its
// own.
Expected<pid_t, SystemError> spawn_image(int image, const std::vector<std::string>& args,
                                         const std::vector<std::string>& environment,
                                         const StartedStreams& streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own process group is not the terminal's: a test that reads the terminal would stop.
    if (::isatty(STDIN_FILENO)) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (streams.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, streams.output, STDERR_FILENO);
    } else if (streams.output_to_null) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, streams.channel, report_fd_in_child);
    // The image through a descriptor the child keeps across exec: a tool that runs the program
    // (valgrind's launcher) opens it again by that name after the exec.
    if (image >= 0) posix_spawn_file_actions_adddup2(&actions, image, image_fd_in_child);
    if (streams.journal >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.journal, journal_fd_in_template);
    const std::string program =
        image >= 0 ? "/proc/self/fd/" + std::to_string(image_fd_in_child) : "/proc/self/exe";

    // A group of its own, so that ending the child ends what its test started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> arg_texts = args;
    std::vector<std::string> environment_texts = environment;
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<char*> envp = pointers_to(environment_texts);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return unexpected(SystemError{failed});
    return pid;
}

ChildEnd end_from_status(int status) {
    if (WIFSIGNALED(status)) return {ChildEnd::How::signalled, WTERMSIG(status)};
    return {ChildEnd::How::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool for_lack_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
}

Unexpected<StartFailure> start_failure(std::string_view what, SystemError error) {
    return unexpected(StartFailure{std::string(what) + ": " + std::strerror(error.number),
                                   for_lack_of_resources(error.number)});
}

// Whether the process is stopped (by SIGSTOP, or traced), as its state in /proc says.
bool is_stopped(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    const OwnedFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buffer[512];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got <= 0) return false;
    // "PID (COMM) STATE ...": the command name ends at the last ')'.
    const std::string_view stat(buffer, static_cast<std::size_t>(got));
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'T' || state == 't';
}

int milliseconds_until(Clock::time_point at) {
    const auto left = at - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the wait never ends before the moment.
    return static_cast<int>(
        std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
}

// Written by the SIGCHLD handler only; read by the loop. The handler needs it where a signal
// finds it: one ChildProcesses at a time owns it.
int wake_fd = -1;

void on_child_signal(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_fd, &byte, 1);
    errno = saved;
}

}  // namespace

struct ChildProcesses::State {
    struct Child {
        std::size_t id = 0;
        pid_t pid = 0;
        OwnedFd output;  // empty when not captured or at its end
        OwnedFd report;
        bool exited = false;
        ChildRun run;
    };
    // The process children are forked from: not started until the first child is; unavailable
    // when it cannot serve (afresh from then on).
    struct Template {
        enum class Stage { not_started, starting, serving, unavailable };
        Stage stage = Stage::not_started;
        pid_t pid = 0;
        OwnedFd socket;
        Clock::time_point waiting_since;   // since its start, or since the request it is answering
        std::optional<TemplateLoss> lost;  // why it is gone, when it went while serving
        JournalEntry* journal = nullptr;   // shared with it; kept after it is gone
        std::uint32_t requests = 0;        // sent to it, counted as it counts them
    };
    enum class Wait { ready, timed_out, failed };

    OwnedFd image = open_own_image();
    Pipe wake;
    Template forks;
    std::vector<Child> children;
    struct sigaction child_action_before {};

    State() {
        make_wake_pipe();
        struct sigaction action {};
        action.sa_handler = on_child_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &action, &child_action_before);
    }

    ~State() {
        end_template();
        if (forks.journal != nullptr) ::munmap(forks.journal, sizeof(JournalEntry));
        end_children();
        ending_signals::defer_to(-1);
        ::sigaction(SIGCHLD, &child_action_before, nullptr);
        wake_fd = -1;
        wake = {};
        // A signal to end that came after the last wait: the children are gone, the process
        // ends now.
        if (const int signal = ending_signals::pending(); signal != 0)
            ending_signals::end_now(signal);
    }

    // False when there is none to be had (too many open files): no child can be waited for.
    bool make_wake_pipe() {
        if (wake.read) return true;
        Expected<Pipe, SystemError> pipe = make_pipe();
        if (!pipe) return false;
        wake = std::move(*pipe);
        ::fcntl(wake.write.get(), F_SETFL, O_NONBLOCK);
        wake_fd = wake.write.get();
        // A signal to end only wakes this loop, which ends the children and flushes the reports.
        ending_signals::defer_to(wake.write.get());
        return true;
    }

    // Waits until the socket is ready for `events` or the moment comes, answering a signal to
    // end meanwhile.
    Wait wait_for(int socket, short events, Clock::time_point until) {
        for (;;) {
            end_if_asked();
            pollfd polled[] = {{socket, events, 0}, {wake.read.get(), POLLIN, 0}};
            const int timeout = milliseconds_until(until);
            const int ready = ::poll(polled, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Wait::failed;
            }
            // Drained here, the wake-up is not lost: the wait loop reaps before it polls.
            if (polled[1].revents != 0) {
                std::string wakes;
                drain(wake.read.get(), wakes);
            }
            if (polled[0].revents != 0) return Wait::ready;
            if (ready == 0 && Clock::now() >= until) return Wait::timed_out;
        }
    }

    // Reads from the template until `got` reaches `size` or the moment comes.
    Wait receive_from_template(char* into, std::size_t size, std::size_t& got,
                               Clock::time_point until) {
        while (got < size) {
            const ssize_t n = ::recv(forks.socket.get(), into + got, size - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) return Wait::failed;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Wait::failed;
            const Wait waited = wait_for(forks.socket.get(), POLLIN, until);
            if (waited != Wait::ready) return waited;
        }
        return Wait::ready;
    }

    // Sends to the template until `bytes` is empty or the moment comes, the descriptors with the
    // first byte; the error when it could not be sent.
    std::optional<int> send_to_template(std::string_view& bytes, std::span<const int>& descriptors,
                                        Clock::time_point until, Wait& waited) {
        waited = Wait::ready;
        while (!bytes.empty()) {
            const long sent = send_some(forks.socket.get(), bytes, descriptors);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                waited = wait_for(forks.socket.get(), POLLOUT, until);
                if (waited != Wait::ready) return std::nullopt;
                continue;
            }
            if (sent <= 0) return sent < 0 ? errno : EPIPE;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            descriptors = {};
        }
        return std::nullopt;
    }

    // The journal the template records its children in, mapped here; its descriptor for the
    // template, or empty when there can be none (no template then).
    OwnedFd make_journal() {
        OwnedFd fd(::memfd_create("test-template journal", MFD_CLOEXEC));
        if (!fd) return fd;
        fd = moved_above_child_fds(std::move(fd));
        void* mapped = MAP_FAILED;
        if (fd && ::ftruncate(fd.get(), sizeof(JournalEntry)) == 0) {
            mapped = ::mmap(nullptr, sizeof(JournalEntry), PROT_READ | PROT_WRITE, MAP_SHARED,
                            fd.get(), 0);
        }
        if (mapped == MAP_FAILED) return {};
        forks.journal = static_cast<JournalEntry*>(mapped);
        return fd;
    }

    // Starts the template; it answers later, when a child is to be forked.
    void start_template(const ChildCommand& command) {
        forks.stage = Template::Stage::unavailable;
        const OwnedFd journal = make_journal();
        if (!journal) return;
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
        OwnedFd runner_end(sockets[0]);
        OwnedFd template_end(sockets[1]);
        ::fcntl(runner_end.get(), F_SETFL, O_NONBLOCK);
        if (template_end.get() == report_fd_in_child)
            template_end = moved_above_child_fds(std::move(template_end));
        const std::string channel = template_channel_text(::getpid(), bool(image));
        const std::vector<std::string> args{command.args.empty() ? std::string("tests")
                                                                 : command.args.front()};
        // Its standard output goes nowhere: nothing the program's start-up prints may reach the
        // runner's report. Its standard error is the runner's, for whatever kills it to explain.
        StartedStreams streams;
        streams.output_to_null = true;
        streams.channel = template_end.get();
        streams.journal = journal.get();
        const Expected<pid_t, SystemError> started =
            spawn_image(image.get(), args,
                        environment_with({{command.report_channel_variable, channel}}), streams);
        if (!started) return;
        forks.pid = *started;
        forks.socket = std::move(runner_end);
        forks.waiting_since = Clock::now();
        forks.stage = Template::Stage::starting;
    }

    // Waits, until the moment at most, for the starting template to say whether it can serve.
    // Still starting when the moment came first, unless it is stopped or past its limit: then it
    // is ended.
    void await_template(std::optional<Clock::time_point> act_by) {
        const Clock::time_point limit = forks.waiting_since + template_start_limit;
        const Clock::time_point due = act_by ? std::min(*act_by, limit) : limit;
        char answer = 0;
        std::size_t got = 0;
        Wait waited = Wait::timed_out;
        while (waited == Wait::timed_out) {
            waited = receive_from_template(&answer, 1, got,
                                           std::min(due, Clock::now() + template_look_interval));
            if (waited != Wait::timed_out) break;
            const bool stopped = is_stopped(forks.pid);
            if (stopped || Clock::now() >= limit) {
                give_up_template(TemplateLoss::Why::did_not_answer, stopped);
                return;
            }
            if (Clock::now() >= due) return;
        }
        if (waited == Wait::ready && answer == template_ready) {
            forks.stage = Template::Stage::serving;
            return;
        }
        // A program that starts a thread before main cannot be forked safely: it is started
        // afresh for each test, as documented; so is one that cannot share the journal.
        // Anything else is a template that died.
        const bool refused = waited == Wait::ready && refuses_to_serve(answer);
        const ChildEnd end = end_template();
        if (!refused) forks.lost = TemplateLoss{TemplateLoss::Why::ended, end, {}, false, 0};
    }

    // Ends the template for the reason given, to be told once.
    void give_up_template(TemplateLoss::Why why, bool stopped, int error = 0) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::now() - forks.waiting_since);
        const ChildEnd end = end_template();
        forks.lost = TemplateLoss{why, end, waited, stopped, error};
    }

    // Why no child runs for a request.
    struct NotStarted {
        // template_gone: the template was lost (it is ended and reaped, the loss kept to tell)
        // and forked no child that runs; children are started afresh. failed: the system refused
        // the clone or the start.
        enum class Why { template_gone, failed };
        Why why = Why::template_gone;
        SystemError error{};  // the clone's
    };

    static Unexpected<NotStarted> template_gone() { return unexpected(NotStarted{}); }

    // Forks a child from the template with these descriptors.
    Expected<pid_t, NotStarted> fork_from_template(const ChildCommand& command, int output,
                                                   int channel) {
        const int out = output >= 0 ? output : STDOUT_FILENO;
        const int err = output >= 0 ? output : STDERR_FILENO;
        const int descriptors[request_descriptors] = {out, err, channel};
        const std::string request =
            framed(encode_request(command.args, child_variables(command, false)));
        // The request and its answer are the template's time: its limit counts from here.
        forks.waiting_since = Clock::now();
        const Clock::time_point limit = forks.waiting_since + template_answer_limit;
        ++forks.requests;
        std::string_view unsent = request;
        std::span<const int> unsent_descriptors = descriptors;
        std::int64_t answer = 0;
        std::size_t answered = 0;
        for (;;) {
            const Clock::time_point until = std::min(limit, Clock::now() + template_look_interval);
            Wait waited = Wait::ready;
            if (const std::optional<int> error =
                    send_to_template(unsent, unsent_descriptors, until, waited)) {
                // Refused because the template has ended: how it ended is the news.
                if (*error == EPIPE || *error == ECONNRESET) {
                    forks.lost =
                        TemplateLoss{TemplateLoss::Why::ended, end_template(), {}, false, 0};
                } else {
                    give_up_template(TemplateLoss::Why::request_failed, false, *error);
                }
                return template_gone();
            }
            if (waited == Wait::ready) {
                waited = receive_from_template(reinterpret_cast<char*>(&answer), sizeof answer,
                                               answered, until);
            }
            if (waited == Wait::ready) break;
            if (waited == Wait::failed) {
                forks.lost = TemplateLoss{TemplateLoss::Why::ended, end_template(), {}, false, 0};
                return child_of_lost_request(unsent.empty());
            }
            // A request cannot be taken back once begun: a template that is slow rather than
            // stopped is waited for until its limit, which is short beside any test's.
            const bool stopped = is_stopped(forks.pid);
            if (stopped || Clock::now() >= limit) {
                give_up_template(TemplateLoss::Why::did_not_answer, stopped);
                return child_of_lost_request(unsent.empty());
            }
        }
        if (answer <= 0) {
            return unexpected(
                NotStarted{NotStarted::Why::failed, SystemError{static_cast<int>(-answer)}});
        }
        return started_from_template(static_cast<pid_t>(answer));
    }

    static pid_t started_from_template(pid_t pid) {
        // The child makes itself a group leader too; whichever comes first, the group exists
        // before the runner may have to end it.
        ::setpgid(pid, pid);
        return pid;
    }

    // The template has ended with this request unanswered: the child it forked for it, when its
    // journal records one, runs its test and is the runner's to watch like any other. None when
    // the request never reached it whole.
    Expected<pid_t, NotStarted> child_of_lost_request(bool request_sent) const {
        if (!request_sent || forks.journal == nullptr) return template_gone();
        const std::uint64_t entry = forks.journal->load(std::memory_order_acquire);
        if (journal_request(entry) != forks.requests) return template_gone();
        return started_from_template(journal_child(entry));
    }

    // Reaps the template if it has died meanwhile (with no request of its own to tell), so that
    // the run can say so even when no child is started after it.
    void notice_template_end() {
        if (forks.stage != Template::Stage::serving && forks.stage != Template::Stage::starting)
            return;
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(forks.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (reaped != forks.pid) return;
        // One that refused to serve (a thread from before main) said so before it ended.
        char answer = 0;
        const bool refused = forks.stage == Template::Stage::starting &&
                             ::recv(forks.socket.get(), &answer, 1, MSG_DONTWAIT) == 1 &&
                             refuses_to_serve(answer);
        forks.pid = 0;
        forks.socket.reset();
        forks.stage = Template::Stage::unavailable;
        if (!refused)
            forks.lost =
                TemplateLoss{TemplateLoss::Why::ended, end_from_status(status), {}, false, 0};
    }

    // Waits, for a bounded time, until a process sent SIGKILL has ended, and reaps it: how it
    // ended, or nothing when it has not (it is then left to a later sweep).
    std::optional<ChildEnd> reap_killed(pid_t pid) {
        const Clock::time_point until = Clock::now() + killed_process_limit;
        for (;;) {
            int status = 0;
            const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
            if (reaped == pid) return end_from_status(status);
            if (reaped < 0 && errno != EINTR) return std::nullopt;
            if (Clock::now() >= until) return std::nullopt;
            // SIGCHLD writes the wake-up pipe; a short poll covers one that came before.
            pollfd woken{wake.read.get(), POLLIN, 0};
            ::poll(&woken, 1, std::min(milliseconds_until(until), 10));
            if (woken.revents != 0) {
                std::string wakes;
                drain(wake.read.get(), wakes);
            }
        }
    }

    // Ends the template (when it has not ended already) and reaps it: how it ended.
    ChildEnd end_template() {
        ChildEnd end{ChildEnd::How::exited, 0};
        if (forks.pid > 0) {
            ::kill(forks.pid, SIGKILL);
            if (const std::optional<ChildEnd> ended = reap_killed(forks.pid)) end = *ended;
        }
        forks.socket.reset();
        forks.pid = 0;
        forks.stage = Template::Stage::unavailable;
        return end;
    }

    // A child with everything in its process group, and the child itself should it have left
    // the group.
    static void kill_child(pid_t pid) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }

    // Every child and everything the run's tests started.
    void end_children() {
        for (Child& child : children) {
            if (!child.exited) kill_child(child.pid);
        }
        for (Child& child : children) {
            if (!child.exited) reap_killed(child.pid);
        }
        children.clear();
        end_strays(run_processes::Strays::all);
    }

    // Ends what ended children left to the runner; the template and the running children stay.
    // After each child (`adopted_only`), only the orphans the runner adopted are looked at; when
    // the run ends, every child of the runner's.
    void end_strays(run_processes::Strays where = run_processes::Strays::adopted_only) {
        std::vector<long> keep;
        keep.reserve(children.size() + 1);
        if (forks.pid > 0) keep.push_back(forks.pid);
        for (const Child& child : children) {
            if (!child.exited) keep.push_back(child.pid);
        }
        run_processes::end_strays(keep, where);
    }

    // When a signal to end has come: ends the children, then the process.
    void end_if_asked() {
        const int signal = ending_signals::pending();
        if (signal == 0) return;
        end_template();
        end_children();
        ending_signals::end_now(signal);
    }

    // Reaps the children that have ended, and a template that died, without waiting; ends what
    // those children left behind.
    void reap_ended() {
        notice_template_end();
        bool any = false;
        for (Child& child : children) {
            if (child.exited) continue;
            int status = 0;
            pid_t reaped = 0;
            while ((reaped = ::waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            if (reaped == child.pid) {
                child.exited = true;
                child.run.end = end_from_status(status);
                any = true;
            } else if (reaped < 0) {
                // Reaped elsewhere (SIGCHLD ignored before this process took it over): its
                // status is lost, and it ended without a report being read.
                child.exited = true;
                child.run.end = {ChildEnd::How::exited, -1};
                any = true;
            }
        }
        if (any) end_strays();
    }

    // Reads the rest of what the ended child left in its channels, and closes them.
    static void finish_reading(Child& child) {
        if (child.output) drain(child.output.get(), child.run.output);
        if (child.report) drain(child.report.get(), child.run.report);
        child.output.reset();
        child.report.reset();
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {}

ChildProcesses::~ChildProcesses() = default;

std::size_t ChildProcesses::running() const {
    return state_->children.size();
}

Expected<void, StartFailure> ChildProcesses::start(std::size_t id, const ChildCommand& command,
                                                   std::optional<Clock::time_point> act_by) {
    using Stage = State::Template::Stage;
    using NotStarted = State::NotStarted;
    State& state = *state_;
    state.end_if_asked();
    if (!state.make_wake_pipe()) return start_failure("cannot create a pipe", SystemError{errno});
    if (state.forks.stage == Stage::not_started) state.start_template(command);
    if (state.forks.stage == Stage::starting) state.await_template(act_by);
    for (;;) {
        Expected<Pipe, SystemError> report = make_pipe();
        if (!report) return start_failure("cannot create a pipe", report.reason());
        Pipe output;
        if (command.capture_output) {
            Expected<Pipe, SystemError> made = make_pipe();
            if (!made) return start_failure("cannot create a pipe", made.reason());
            output = std::move(*made);
        }
        if (report->write.get() == report_fd_in_child) {
            report->write = moved_above_child_fds(std::move(report->write));
        }

        Expected<pid_t, NotStarted> started = unexpected(NotStarted{});
        if (state.forks.stage == Stage::serving) {
            started = state.fork_from_template(command, output.write.get(), report->write.get());
        } else {
            StartedStreams streams;
            streams.output = output.write.get();
            streams.channel = report->write.get();
            const bool with_image = bool(state.image);
            Expected<pid_t, SystemError> spawned =
                spawn_image(state.image.get(), command.args,
                            environment_with(child_variables(command, with_image)), streams);
            if (spawned) {
                started = *spawned;
            } else {
                started = unexpected(NotStarted{NotStarted::Why::failed, spawned.reason()});
            }
        }
        // The template is gone and forked no child for this request that runs (one it forked
        // but did not record ends without running the test): the child is started afresh with
        // channels of its own.
        if (!started && started.reason().why == NotStarted::Why::template_gone) continue;
        if (!started) return start_failure("cannot start a child process", started.reason().error);
        State::Child child;
        child.id = id;
        child.pid = *started;
        child.output = std::move(output.read);
        child.report = std::move(report->read);
        child.run.id = id;
        state.children.push_back(std::move(child));
        return {};
    }
}

std::optional<TemplateLoss> ChildProcesses::take_template_loss() {
    state_->notice_template_end();
    return std::exchange(state_->forks.lost, std::nullopt);
}

std::optional<ChildRun> ChildProcesses::end(std::size_t id) {
    auto& children = state_->children;
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const State::Child& child) { return child.id == id; });
    if (found == children.end()) return std::nullopt;
    State::Child& child = *found;
    if (!child.exited) {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        std::optional<ChildEnd> end;
        if (reaped == child.pid) {
            end = end_from_status(status);
        } else if (reaped == 0) {
            // Still running: the whole group goes, so that nothing the test started holds its
            // output open or lives on.
            State::kill_child(child.pid);
            end = state_->reap_killed(child.pid);
            child.run.ended_by_runner = true;
        }
        child.exited = true;
        child.run.end = end.value_or(ChildEnd{ChildEnd::How::exited, -1});
    }
    State::finish_reading(child);
    ChildRun run = std::move(child.run);
    children.erase(found);
    state_->end_strays();
    return run;
}

std::optional<ChildRun> ChildProcesses::wait_any(std::optional<Clock::time_point> deadline) {
    auto& children = state_->children;
    std::vector<pollfd> polled;
    std::vector<std::size_t> owner;
    for (;;) {
        state_->end_if_asked();
        state_->reap_ended();
        // A child is done once it has ended and its channels are drained.
        for (std::size_t i = 0; i < children.size(); ++i) {
            State::Child& child = children[i];
            if (!child.exited) continue;
            State::finish_reading(child);
            ChildRun run = std::move(child.run);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            return run;
        }
        if (children.empty()) return std::nullopt;

        polled.clear();
        owner.clear();
        polled.push_back({state_->wake.read.get(), POLLIN, 0});
        owner.push_back(0);
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (const OwnedFd* fd : {&children[i].output, &children[i].report}) {
                if (!*fd) continue;
                polled.push_back({fd->get(), POLLIN, 0});
                owner.push_back(i);
            }
        }
        int timeout = -1;
        if (deadline) {
            if (Clock::now() >= *deadline) return std::nullopt;
            timeout = milliseconds_until(*deadline);
        }
        const int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready == 0 && deadline && Clock::now() >= *deadline) return std::nullopt;
        if (ready <= 0) continue;
        if (polled[0].revents != 0) {
            std::string wakes;
            drain(state_->wake.read.get(), wakes);
        }
        for (std::size_t k = 1; k < polled.size(); ++k) {
            if (polled[k].revents == 0) continue;
            State::Child& child = children[owner[k]];
            if (polled[k].fd == child.output.get()) {
                if (!drain(child.output.get(), child.run.output)) child.output.reset();
            } else if (polled[k].fd == child.report.get()) {
                if (!drain(child.report.get(), child.run.report)) child.report.reset();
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
    // Ends with its runner, even one killed without warning; a runner that died before this
    // line is seen by its pid.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != words->runner) std::_Exit(exit_failure);
    // What the test starts stays below this process however it detaches, for the runner to end.
    run_processes::adopt_orphans_of_this_test();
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
