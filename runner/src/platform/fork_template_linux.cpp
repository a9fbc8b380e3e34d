// The template children are forked from, on Linux: the program's own image, started once per
// run by the runner, serving its requests until the runner closes the connection.

#include "platform/fork_template.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_status.hpp"
#include "platform/child_wire_linux.hpp"

namespace runner {

using namespace child_wire;

namespace {

// Threads of this process, as the kernel counts them; 0 when it cannot be told.
long threads_in_this_process() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const std::string_view stat(buffer, static_cast<std::size_t>(got));
    // The command name (field 2) may hold anything but ends at the last ')'; the thread count is
    // field 20, the 18th after it.
    std::size_t at = stat.rfind(')');
    for (int field = 0; field < 18 && at != std::string_view::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    if (at == std::string_view::npos) return 0;
    long threads = 0;
    const auto parsed = std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), threads);
    return parsed.ec == std::errc() ? threads : 0;
}

// A copy of this process whose parent is this process's parent, like fork otherwise: the runner
// reaps it and gets its SIGCHLD. The C library's fork cannot say that; its handlers for fork do
// nothing a single-threaded process needs.
pid_t clone_as_sibling() {
#if defined(__s390__) || defined(__CRIS__)
    return static_cast<pid_t>(::syscall(SYS_clone, 0, CLONE_PARENT | SIGCHLD, 0, 0, 0));
#else
    return static_cast<pid_t>(::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
#endif
}

// Each of the standard descriptors open, so that those received from the runner land above them.
void keep_standard_descriptors_open() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool reply(int socket, std::int64_t answer) {
    return send_message(
        socket, std::string_view(reinterpret_cast<const char*>(&answer), sizeof answer), {});
}

// In the child just forked: it takes the program's name, leads a process group of its own and
// answers the runner's request with its own pid; then the runner's descriptors become its
// standard output, standard error and report channel (replacing the template's socket), and its
// variables are set.
//
// The child answers, not the template, so that it never runs a test its runner does not know of
// and need not wait to be told that its runner does: once the answer is in the runner's socket
// the runner reads it, even from a template it has given up on (it stops reading first, so that
// an answer is either taken or refused here). One that cannot answer ends having run nothing.
std::vector<std::string> become_child(Request request, const int (&descriptors)[3], int socket) {
    // First of all, so that no process but the template is ever seen under its name.
    if (!request.args.empty()) {
        const std::string& program = request.args.front();
        ::prctl(PR_SET_NAME, program.substr(program.find_last_of('/') + 1).c_str());
    }
    // Before the answer, so that the runner can end the group from the moment it knows the pid.
    ::setpgid(0, 0);
    if (!reply(socket, ::getpid())) std::_Exit(exit_failure);
    ::dup2(descriptors[0], STDOUT_FILENO);
    ::dup2(descriptors[1], STDERR_FILENO);
    ::dup2(descriptors[2], report_fd_in_child);
    for (const int fd : descriptors) {
        if (fd > report_fd_in_child) ::close(fd);
    }
    if (socket != report_fd_in_child) ::close(socket);
    for (const auto& [name, value] : request.variables) ::setenv(name.c_str(), value.c_str(), 1);
    return std::move(request.args);
}

}  // namespace

std::optional<std::vector<std::string>> serve_as_template(std::string_view channel) {
    if (!channel.starts_with(template_channel_prefix)) return std::nullopt;
    const std::optional<ChannelWords> words =
        channel_words(channel.substr(template_channel_prefix.size()));
    if (!words) std::_Exit(exit_failure);
    const int socket = words->report_fd;
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    if (words->image_fd >= 0) ::close(words->image_fd);
    // Ends with its runner, even one killed without warning.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != words->runner) std::_Exit(exit_failure);
    keep_standard_descriptors_open();
    // So that ps and top tell it from the tests forked from it, which take their tests' names.
    ::prctl(PR_SET_NAME, "test-template");

    // A copy of a process with threads would hold only this one, and whatever the others had
    // locked would stay locked in it.
    if (threads_in_this_process() != 1) {
        send_message(socket, std::string_view(&template_has_threads, 1), {});
        std::_Exit(0);
    }
    if (!send_message(socket, std::string_view(&template_ready, 1), {})) std::_Exit(0);

    for (;;) {
        std::optional<ReceivedFrame> frame = receive_frame(socket);
        // The runner is done with it (or gone).
        if (!frame) std::_Exit(0);
        std::optional<Request> request;
        if (frame->descriptors.size() == request_descriptors)
            request = decode_request(frame->bytes);
        if (!request) {
            for (const int fd : frame->descriptors) ::close(fd);
            reply(socket, -EPROTO);
            continue;
        }
        const int descriptors[request_descriptors] = {frame->descriptors[0], frame->descriptors[1],
                                                      frame->descriptors[2]};
        const pid_t pid = clone_as_sibling();
        if (pid == 0) return become_child(std::move(*request), descriptors, socket);
        const int error = errno;
        for (const int fd : frame->descriptors) ::close(fd);
        // A child answers for itself.
        if (pid < 0) reply(socket, -std::int64_t{error});
    }
}

}  // namespace runner
