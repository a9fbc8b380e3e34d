// The crash note's hook on POSIX: sigaction handlers for the fatal signals that chain to whatever
// was installed before (the default action, or a sanitizer's handler), so the process still dies
// as it would have, with the same status. They run on an alternate signal stack, so a test that
// overflows its stack is named too.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

#include "platform/crash_hooks.hpp"

namespace runner::crash_hooks {
namespace {

std::atomic<FatalSignalNote> installed_note{nullptr};

constexpr std::array<int, 5> fatal_signals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, fatal_signals.size()> previous_actions{};

// Enough for the note and the handlers it chains to (a sanitizer's prints a report).
constexpr std::size_t handler_stack_size = 64 * 1024;

std::size_t index_of(int signal) {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        if (fatal_signals[i] == signal) return i;
    }
    return 0;
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    if (const FatalSignalNote note = installed_note.load()) note(signal);
    // Hand the signal on as if this handler had never been there.
    struct sigaction previous = previous_actions[index_of(signal)];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
        previous.sa_handler = SIG_DFL;
    }
    ::sigaction(signal, &previous, nullptr);
    // A fault repeats when the instruction does; a signal that was sent has to be sent again.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void install(FatalSignalNote note) {
    installed_note.store(note);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

void remove() {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &previous_actions[i], nullptr);
    }
}

void write_to_standard_error(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(STDERR_FILENO, data + done, size - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void delete_file(const char* path) {
    ::unlink(path);
}

// A thread that already has an alternate stack (the runner's own thread under a sanitizer, or a
// run inside a run) keeps it.
HandlerStack::HandlerStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t size =
        std::max(handler_stack_size, static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)));
    std::unique_ptr<char[]> memory(new char[size]);
    stack_t ours{};
    ours.ss_sp = memory.get();
    ours.ss_size = size;
    if (::sigaltstack(&ours, nullptr) == 0) memory_ = std::move(memory);
}

HandlerStack::~HandlerStack() {
    if (!memory_) return;
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ::sigaltstack(&none, nullptr);
}

}  // namespace runner::crash_hooks
