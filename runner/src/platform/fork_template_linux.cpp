// The template children are forked from, on Linux: the program's own image, started once per
// run by the runner, serving its requests until the runner closes the connection.

#include "platform/fork_template.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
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
#include "platform/owned_fd_posix.hpp"

namespace runner {

using namespace child_wire;

namespace {

// Threads of this process, as the kernel counts them; 0 when it cannot be told.
long threads_in_this_process() {
    const OwnedFd fd(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    char buffer[1024];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer - 1);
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

void reply(int socket, std::int64_t answer) {
    send_message(socket, std::string_view(reinterpret_cast<const char*>(&answer), sizeof answer),
                 {});
}

// The journal the runner shares, mapped; null when it cannot be.
JournalEntry* map_journal(OwnedFd fd) {
    if (!fd) return nullptr;
    void* mapped =
        ::mmap(nullptr, sizeof(JournalEntry), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<JournalEntry*>(mapped);
}

// Who forked this child and for which request: what it needs to find itself in the journal.
struct Origin {
    const JournalEntry* journal;
    std::uint32_t request;
    pid_t template_pid;
    pid_t runner;
};

// In the child: returns once the template has recorded it, which the template does the moment
// the fork returns to it, long before the child gets here. A template gone without recording
// it (killed or stopped in between, and then ended by the runner) leaves a child its runner
// cannot know of: it ends having run nothing.
void await_record(const Origin& origin) {
    const auto recorded = [&] {
        // Later requests are recorded over this one only after it was.
        const std::uint32_t last = journal_request(origin.journal->load(std::memory_order_acquire));
        return static_cast<std::int32_t>(last - origin.request) >= 0;
    };
    for (;;) {
        if (recorded()) return;
        if (::getppid() != origin.runner) std::_Exit(exit_failure);
        if (::kill(origin.template_pid, 0) != 0) {
            // The template may have recorded it and gone since the look above: what it wrote
            // before it went is there to read now.
            if (recorded()) return;
            std::_Exit(exit_failure);
        }
        const timespec pause{0, 200'000};
        ::nanosleep(&pause, nullptr);
    }
}

// In the child just forked: it takes the program's name, waits until the template has recorded
// it, and leads a process group of its own; the runner's descriptors become its standard output,
// standard error and report channel (replacing the template's socket), and its variables are set.
std::vector<std::string> become_child(Request request, const int (&descriptors)[3], int socket,
                                      const Origin& origin) {
    // First of all, so that no process but the template is ever seen under its name.
    if (!request.args.empty()) {
        // Without allocating: each page the heap touches here is one more the child copies.
        const std::string& program = request.args.front();
        ::prctl(PR_SET_NAME, program.c_str() + (program.find_last_of('/') + 1));
    }
    await_record(origin);
    // Only the template writes there.
    ::munmap(const_cast<JournalEntry*>(origin.journal), sizeof(JournalEntry));
    ::setpgid(0, 0);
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
    JournalEntry* const journal = map_journal(OwnedFd(words->journal_fd));
    if (journal == nullptr) {
        send_message(socket, std::string_view(&template_without_journal, 1), {});
        std::_Exit(0);
    }
    if (!send_message(socket, std::string_view(&template_ready, 1), {})) std::_Exit(0);

    const pid_t template_pid = ::getpid();
    std::uint32_t requests = 0;
    // Each request is taken into the same memory and decoded by its child: after each fork the
    // template touches as few pages as it can, since each page it shares with a child that it
    // writes is copied.
    std::string buffer(1 << 16, '\0');
    for (;;) {
        FrameDescriptors received;
        const std::optional<std::string_view> frame = receive_message(socket, buffer, received);
        // The runner is done with it (or gone).
        if (!frame) std::_Exit(0);
        ++requests;
        if (!received.as_a_request_carries()) {
            received.close_all();
            reply(socket, -EPROTO);
            continue;
        }
        const pid_t pid = clone_as_sibling();
        if (pid == 0) {
            // From this process's own copy of the buffer, which the template's next request
            // leaves as it is.
            std::optional<Request> request = decode_request(*frame);
            if (!request) std::_Exit(exit_failure);
            return become_child(std::move(*request), received.fds, socket,
                                {journal, requests, template_pid, words->runner});
        }
        const int error = errno;
        if (pid > 0) journal->store(journal_entry(requests, pid), std::memory_order_release);
        received.close_all();
        reply(socket, pid > 0 ? std::int64_t{pid} : -std::int64_t{error});
    }
}

}  // namespace runner
