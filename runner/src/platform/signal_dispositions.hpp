#pragma once

namespace runner {

// Signals as a program started on its own finds them, for a test and whatever it starts: what
// the runner set for its own writes, or the way the run was started left behind (a mask kept
// across fork and exec), would otherwise reach them.

// In a process started for one test, before the test runs: SIGPIPE at its default action and no
// signal blocked.
void give_test_default_signals();

// While it exists, no signal is blocked on the thread that made it, and so on every thread that
// thread starts, test threads among them: made once by the thread that starts them, it costs a
// run two system calls rather than one per test. The thread's own mask is put back after.
// SIGPIPE stays caught, for the runner's own writes; a caught signal is back at its default in a
// program executed.
class UnblockedSignals {
  public:
    UnblockedSignals();
    ~UnblockedSignals();
    UnblockedSignals(const UnblockedSignals&) = delete;
    UnblockedSignals& operator=(const UnblockedSignals&) = delete;

  private:
    alignas(8) unsigned char before_[128];  // the thread's mask before, as the system keeps it
};

}  // namespace runner
