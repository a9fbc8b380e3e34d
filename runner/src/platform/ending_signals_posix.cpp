/*
 * Catches interrupts, terminations and hang-ups while the outermost Handled exists, and ends the
 * process by the same signal once the run's processes are ended. The handler notes the signal in
 * received, then either wakes a polling loop through deferred_wake or ends the process at once.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/ending_signals.hpp"
#include "platform/run_processes.hpp"

namespace runner::ending_signals {
namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<BeforeEnding> before_ending{nullptr};
std::atomic<int> deferred_wake{-1};
std::atomic<int> received{0};
std::atomic<bool> installed{false};
struct sigaction actions_before[std::size(handled_signals)];
bool taken[std::size(handled_signals)];

// Ends what the run started and the process itself; only async-signal-safe calls.
[[noreturn]] void end_process(int signal, bool flush) {
    run_processes::end_strays({});
    if (const BeforeEnding before = before_ending.load()) before();
    // The handler passes false: fflush is not async-signal-safe, and the interrupted code may hold
    // a stream's lock.
    if (flush) std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    // Inside its own handler the signal is blocked, so without unblocking it the raise would stay
    // pending and not end the process here.
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal);
    // Reached only if the raise did not end the process; SIGINT (2) then gives status 130.
    std::_Exit(128 + signal);
}

void on_signal(int signal) {
    // The write below may change errno under the code that was interrupted.
    const int saved = errno;
    int none = 0;
    // The first signal wins: a SIGTERM after an unhandled SIGINT leaves SIGINT in received.
    received.compare_exchange_strong(none, signal);
    if (const int wake = deferred_wake.load(); wake >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(wake, &byte, 1);
        errno = saved;
        return;
    }
    end_process(received.load(), false);
}

}  // namespace

Handled::Handled(BeforeEnding before) {
    if (installed.exchange(true)) return;
    outermost_ = true;
    before_ending.store(before);
    received.store(0);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        ::sigaction(handled_signals[i], nullptr, &actions_before[i]);
        // The old action is read before anything is installed, so an ignored signal is not caught
        // even for a moment.
        taken[i] = actions_before[i].sa_handler != SIG_IGN;
        if (taken[i]) ::sigaction(handled_signals[i], &action, nullptr);
    }
}

Handled::~Handled() {
    if (!outermost_) return;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        if (taken[i]) ::sigaction(handled_signals[i], &actions_before[i], nullptr);
        taken[i] = false;
    }
    before_ending.store(nullptr);
    installed.store(false);
    // A signal that came while the ending was deferred and nobody acted on it.
    if (const int signal = received.exchange(0); signal != 0) end_process(signal, true);
}

void defer_to(int wake_fd) {
    deferred_wake.store(wake_fd);
}

int pending() {
    return received.load();
}

void end_now(int signal) {
    end_process(signal, true);
}

}  // namespace runner::ending_signals
