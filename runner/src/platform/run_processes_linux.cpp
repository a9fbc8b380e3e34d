// The run's processes on Linux: the runner is its descendants' subreaper (PR_SET_CHILD_SUBREAPER),
// so a process whose parent ended comes to it instead of to init, and its children are read from
// /proc/self/task/*/children. Everything here may run inside a signal handler: system calls on
// buffers of fixed size, no allocation, no lock.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/run_processes.hpp"

namespace runner::run_processes {
namespace {

// The children this process had before the run began are not the run's to end (a server the
// program started for its tests, say). Past this many, the run ends nothing: it could not tell.
constexpr std::size_t most_children_before = 256;
long children_before[most_children_before];
std::size_t children_before_count = 0;
std::atomic<bool> adopting{false};
int subreaper_before = 0;
// "/proc/self/task/PID/children" for this process, made once.
char first_thread_children[64];

constexpr std::size_t most_children_at_once = 512;

bool contains(std::span<const long> pids, long pid) {
    for (const long known : pids) {
        if (known == pid) return true;
    }
    return false;
}

// Appends the numbers in a /proc list ("12 345 ") to `into`; how many there are now.
std::size_t append_numbers(const char* text, std::size_t size, long* into, std::size_t count,
                           std::size_t capacity) {
    long value = -1;
    for (std::size_t i = 0; i <= size; ++i) {
        const char c = i < size ? text[i] : ' ';
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value >= 0) {
            if (count < capacity && !contains({into, count}, value)) into[count++] = value;
            value = -1;
        }
    }
    return count;
}

// Reads a small file whole into `buffer`; its size, or 0.
std::size_t read_small_file(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got;
}

// The children of this process's first thread, where the orphans it adopts go (the kernel hands
// them to the first thread alive, which the main thread is while the program runs).
std::size_t list_children_of_first_thread(long* into, std::size_t capacity) {
    char list[4096];
    const std::size_t size = read_small_file(first_thread_children, list, sizeof list);
    return append_numbers(list, size, into, 0, capacity);
}

// The children of every thread of this process.
std::size_t list_children(long* into, std::size_t capacity) {
    std::size_t count = 0;
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return 0;
    alignas(8) char entries[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
            std::uint16_t length = 0;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            at += length;
            if (name[0] < '0' || name[0] > '9') continue;
            char path[64] = "/proc/self/task/";
            std::size_t end = std::strlen(path);
            for (std::size_t i = 0; name[i] != '\0' && end < sizeof path - 10; ++i) {
                path[end++] = name[i];
            }
            std::memcpy(path + end, "/children", sizeof "/children");
            char list[4096];
            const std::size_t size = read_small_file(path, list, sizeof list);
            count = append_numbers(list, size, into, count, capacity);
        }
    }
    ::close(tasks);
    return count;
}

// Reaps a child that was just sent SIGKILL; gives up after a few seconds (a process stuck in the
// kernel), leaving it for a later sweep rather than hanging the run.
void reap_within_bound(long pid) {
    const timespec pause{0, 1000 * 1000};
    for (int attempt = 0; attempt < 5000; ++attempt) {
        int status = 0;
        const pid_t reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (reaped != 0 && !(reaped < 0 && errno == EINTR)) return;
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

AdoptedDescendants::AdoptedDescendants() {
    if (adopting.load()) return;
    outermost_ = true;
    std::snprintf(first_thread_children, sizeof first_thread_children,
                  "/proc/self/task/%ld/children", static_cast<long>(::getpid()));
    ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper_before, 0, 0, 0);
    const std::size_t found = list_children(children_before, most_children_before);
    children_before_count = found;
    if (found == most_children_before) return;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    adopting.store(true);
}

AdoptedDescendants::~AdoptedDescendants() {
    if (!outermost_) return;
    end_strays({});
    adopting.store(false);
    ::prctl(PR_SET_CHILD_SUBREAPER, subreaper_before, 0, 0, 0);
}

void end_strays(std::span<const long> keep, Strays where) {
    if (!adopting.load()) return;
    const std::span<const long> before(children_before, children_before_count);
    // Each round ends the strays found; their own children come to this process as they end and
    // are found by the next round.
    for (int round = 0; round < 10000; ++round) {
        long children[most_children_at_once];
        const std::size_t count =
            where == Strays::adopted_only
                ? list_children_of_first_thread(children, most_children_at_once)
                : list_children(children, most_children_at_once);
        long ended[most_children_at_once];
        std::size_t ended_count = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (contains(keep, children[i]) || contains(before, children[i])) continue;
            ::kill(static_cast<pid_t>(children[i]), SIGKILL);
            ended[ended_count++] = children[i];
        }
        if (ended_count == 0) return;
        for (std::size_t i = 0; i < ended_count; ++i) reap_within_bound(ended[i]);
    }
}

void adopt_orphans_of_this_test() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

}  // namespace runner::run_processes
