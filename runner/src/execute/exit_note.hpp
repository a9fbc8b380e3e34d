#pragma once

// When a test ends the runner's own process through exit() or quick_exit(), the run's reports
// would stop mid-sentence and nothing would say why. The exit note says which test it was, as the
// crash note does for a fatal signal, and lets the run finish its reports: the platform's exit
// hooks call in here on the exiting thread, while the other threads still run.

#include <span>
#include <string>

#include "mirrel/runner/test.hpp"
#include "platform/exit_hooks.hpp"

namespace runner {

// "exit with status 3 in test NAME; re-run with ..." (or "while running A, B" when the exiting
// thread runs no test), followed by a line break; empty when no test is running.
std::string exit_note_text(const ProcessExit& exit, const TestDescriptor* this_threads_test,
                           std::span<const TestDescriptor* const> running);

// The failure note of a test the exit cut short: the test whose thread exited (or every test, when
// no test's thread did) "exited with status 3 before the test finished", as in a child process;
// another running test "no result: the process exited with status 3 in test NAME".
std::string exit_cause(const ProcessExit& exit, const TestDescriptor& test,
                       const TestDescriptor* exiting_test);

// What a run does when the process exits under it: called on the exiting thread.
class ProcessExitListener {
  public:
    virtual void on_process_exit(const ProcessExit& exit) = 0;

  protected:
    ~ProcessExitListener() = default;
};

// While alive, an exit of the process is handed to `listener`. One per process: a run inside a
// run keeps the outer one's.
class ExitWatch {
  public:
    explicit ExitWatch(ProcessExitListener& listener);
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

  private:
    ProcessExitListener& listener_;
    bool active_ = false;
};

}  // namespace runner
