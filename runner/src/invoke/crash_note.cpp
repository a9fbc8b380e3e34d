// The crash note's bookkeeping and text, the same on every platform; each platform's file holds
// only its hook for fatal signals.

#include "invoke/crash_note.hpp"

#include <array>
#include <atomic>
#include <string_view>

#include "options/environment_table.hpp"
#include "platform/crash_hooks.hpp"
#include "platform/signal_names.hpp"
#include "platform/thread_identity.hpp"

namespace runner {
namespace {

std::atomic<const CrashNote*> active_note{nullptr};
// The process the active note was made in. A copy a test forks inherits the hooks, but a crash
// of the copy is the copy's own: it names no test and deletes none of the run's files.
std::atomic<long> note_process{0};
thread_local const TestDescriptor* this_threads_test = nullptr;

// The files a crash deletes: few are ever written at once (a run's JUnit file; a run inside a
// run's).
std::array<std::atomic<const std::filesystem::path::value_type*>, 8> removed_on_crash{};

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
    void write_to_standard_error() {
        buffer_[size_++] = '\n';
        crash_hooks::write_to_standard_error(buffer_.data(), size_);
    }

  private:
    std::array<char, 2048> buffer_{};
    std::size_t size_ = 0;
};

void note_fatal_signal(int signal) {
    if (current_process_id() != note_process.load()) return;
    if (const CrashNote* note = active_note.load()) note->write_note(signal);
    delete_files_removed_on_crash();
}

}  // namespace

RemovedOnCrash::RemovedOnCrash(const std::filesystem::path& path)
    : path_(path.native()), slot_(removed_on_crash.size()) {
    for (std::size_t i = 0; i < removed_on_crash.size(); ++i) {
        const std::filesystem::path::value_type* free = nullptr;
        if (removed_on_crash[i].compare_exchange_strong(free, path_.c_str())) {
            slot_ = i;
            break;
        }
    }
}

RemovedOnCrash::~RemovedOnCrash() {
    if (slot_ < removed_on_crash.size()) removed_on_crash[slot_].store(nullptr);
}

void delete_files_removed_on_crash() {
    for (auto& slot : removed_on_crash) {
        if (const auto* path = slot.load()) crash_hooks::delete_file(path);
    }
}

CrashNote::CrashNote(std::size_t slots)
    : slots_(slots), running_(new std::atomic<const TestDescriptor*>[slots]) {
    for (std::size_t i = 0; i < slots_; ++i) running_[i].store(nullptr);
    const CrashNote* none = nullptr;
    // One note per process: a run inside a run keeps the outer one's.
    if (active_note.load() == nullptr) note_process.store(current_process_id());
    if (active_note.compare_exchange_strong(none, this)) crash_hooks::install(note_fatal_signal);
}

CrashNote::~CrashNote() {
    if (active_note.load() != this) return;
    crash_hooks::remove();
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
    line.add(crash_note_advice_before_variable);
    line.add(variable_name(Variable::isolate));
    line.add(crash_note_advice_after_variable);
    line.write_to_standard_error();
}

const TestDescriptor* test_of_this_thread() {
    return this_threads_test;
}

}  // namespace runner
