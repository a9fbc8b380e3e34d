#include "execute/exit_note.hpp"

#include <atomic>
#include <string_view>

#include "invoke/crash_note.hpp"
#include "options/environment_table.hpp"
#include "platform/thread_identity.hpp"

namespace runner {
namespace {

std::atomic<ProcessExitListener*> active_listener{nullptr};
// The process the watch was set up in. A copy a test forks may leave through exit() as any
// process does: the run, and its reports, belong to the original.
std::atomic<long> watched_process{0};

std::string call_name(const ProcessExit& exit) {
    return exit.call == ProcessExit::Call::exit ? "exit" : "quick_exit";
}

// "exited with status 3", "called quick_exit": what the process did, as a test's note tells it.
std::string what_the_process_did(const ProcessExit& exit) {
    std::string words =
        exit.call == ProcessExit::Call::exit ? std::string("exited") : "called quick_exit";
    if (exit.status) words += " with status " + std::to_string(*exit.status);
    return words;
}

}  // namespace

std::string exit_note_text(const ProcessExit& exit, const TestDescriptor* this_threads_test,
                           std::span<const TestDescriptor* const> running) {
    std::string line = call_name(exit);
    if (exit.status) line += " with status " + std::to_string(*exit.status);
    if (this_threads_test != nullptr) {
        line += " in test ";
        line += this_threads_test->name;
    } else {
        if (running.empty()) return {};  // not a test's doing
        line += " while running ";
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (i > 0) line += ", ";
            line += running[i]->name;
        }
    }
    line += crash_note_advice_before_variable;
    line += variable_name(Variable::isolate);
    line += crash_note_advice_after_variable;
    line += "\n";
    return line;
}

std::string exit_cause(const ProcessExit& exit, const TestDescriptor& test,
                       const TestDescriptor* exiting_test) {
    if (exiting_test == nullptr || exiting_test == &test) {
        return what_the_process_did(exit) + " before the test finished";
    }
    return "no result: the process " + what_the_process_did(exit) + " in test " +
           std::string(exiting_test->name);
}

ExitWatch::ExitWatch(ProcessExitListener& listener) : listener_(listener) {
    exit_hooks::install_once();
    ProcessExitListener* none = nullptr;
    // Said before the watch is active, so that an exit at once is seen as this process's own.
    if (active_listener.load() == nullptr) watched_process.store(current_process_id());
    active_ = active_listener.compare_exchange_strong(none, &listener_);
}

ExitWatch::~ExitWatch() {
    ProcessExitListener* ours = &listener_;
    if (active_) active_listener.compare_exchange_strong(ours, nullptr);
}

void note_process_exit(const ProcessExit& exit) {
    if (current_process_id() != watched_process.load()) return;
    // Taken, not read: an exit hook that runs again (a second exit, from another hook) finds none.
    if (ProcessExitListener* listener = active_listener.exchange(nullptr)) {
        listener->on_process_exit(exit);
    }
}

}  // namespace runner
