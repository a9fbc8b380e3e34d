// The crash note on POSIX: sigaction handlers for the fatal signals that chain to whatever was
// installed before (the default action, or a sanitizer's handler), so the process still dies as
// it would have, with the same status.

#include <signal.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "child_process.hpp"
#include "crash_note.hpp"
#include "runner/options.hpp"

namespace runner {
namespace {

constexpr std::array<int, 5> fatal_signals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<const CrashNote*> active_note{nullptr};
std::array<struct sigaction, fatal_signals.size()> previous_actions{};
thread_local const TestDescriptor* this_threads_test = nullptr;

// A line built in a fixed buffer: the signal handler may not allocate.
class FixedLine {
  public:
    void add(std::string_view text) {
        for (char c : text) {
            if (size_ + 1 >= buffer_.size()) return;
            buffer_[size_++] = c;
        }
    }
    void add_number(int value) {
        char digits[16];
        std::size_t count = 0;
        unsigned magnitude =
            value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 && count < sizeof digits);
        if (value < 0) add("-");
        while (count > 0) add(std::string_view(&digits[--count], 1));
    }
    void write_to(int fd) {
        buffer_[size_++] = '\n';
        std::size_t done = 0;
        while (done < size_) {
            const ssize_t written = ::write(fd, buffer_.data() + done, size_ - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

  private:
    std::array<char, 2048> buffer_{};
    std::size_t size_ = 0;
};

std::size_t index_of(int signal) {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        if (fatal_signals[i] == signal) return i;
    }
    return 0;
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    if (const CrashNote* note = active_note.load()) note->write_note(signal);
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

CrashNote::CrashNote(std::size_t slots)
    : slots_(slots), running_(new std::atomic<const TestDescriptor*>[slots]) {
    for (std::size_t i = 0; i < slots_; ++i) running_[i].store(nullptr);
    const CrashNote* none = nullptr;
    // One note per process: a run inside a run keeps the outer one's.
    if (!active_note.compare_exchange_strong(none, this)) return;
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

CrashNote::~CrashNote() {
    if (active_note.load() != this) return;
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &previous_actions[i], nullptr);
    }
    active_note.store(nullptr);
}

CrashNote::Running::Running(CrashNote& note, const TestDescriptor& test)
    : note_(note), slot_(note.slots_), previous_(this_threads_test) {
    for (std::size_t i = 0; i < note_.slots_; ++i) {
        const TestDescriptor* free = nullptr;
        if (note_.running_[i].compare_exchange_strong(free, &test)) {
            slot_ = i;
            break;
        }
    }
    this_threads_test = &test;
}

CrashNote::Running::~Running() {
    if (slot_ < note_.slots_) note_.running_[slot_].store(nullptr);
    this_threads_test = previous_;
}

void CrashNote::write_note(int signal) const {
    FixedLine line;
    line.add("fatal signal ");
    line.add_number(signal);
    if (const std::string_view name = signal_name(signal); !name.empty()) {
        line.add(" (");
        line.add(name);
        line.add(")");
    }
    if (const TestDescriptor* test = this_threads_test) {
        line.add(" in test ");
        line.add(test->name);
    } else {
        std::size_t count = 0;
        for (std::size_t i = 0; i < slots_; ++i) {
            const TestDescriptor* test = running_[i].load();
            if (test == nullptr) continue;
            line.add(count++ == 0 ? " while running " : ", ");
            line.add(test->name);
        }
        if (count == 0) return;  // not a test's doing
    }
    line.add("; re-run with ");
    line.add(env::isolate);
    line.add("=1 to run each test in a process of its own");
    line.write_to(STDERR_FILENO);
}

const TestDescriptor* test_of_this_thread() {
    return this_threads_test;
}

}  // namespace runner
