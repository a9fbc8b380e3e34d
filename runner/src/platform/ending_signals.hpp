#pragma once

// The signals that ask a process to end (an interrupt, a termination, a hang-up) during a run: the
// run's processes end with it, files it was writing under a temporary name go, and then the
// process ends as the signal asks. A loop that has children to end and reports to flush may take
// the ending over (isolated runs); otherwise the handler does it all at once.

namespace runner::ending_signals {

// What the process does first when such a signal ends it; runs inside the handler, so it may not
// allocate or take a lock.
using BeforeEnding = void (*)();

// While it exists, the signals are handled (those the process was told to ignore, as by nohup,
// stay ignored). A run inside a run keeps the outer one's handling.
class Handled {
  public:
    explicit Handled(BeforeEnding before);
    ~Handled();
    Handled(const Handled&) = delete;
    Handled& operator=(const Handled&) = delete;

  private:
    bool outermost_ = false;
};

// While `wake_fd` is not -1, a signal only writes a byte to it and waits in pending() for the loop
// that polls it to call end_now(). -1 hands the ending back to the handler.
void defer_to(int wake_fd);

// The signal received and not yet acted on; 0 when none.
int pending();

// Ends what the run started, calls the BeforeEnding, flushes the C streams and ends the process
// by the signal, as if it had not been handled.
[[noreturn]] void end_now(int signal);

}  // namespace runner::ending_signals
