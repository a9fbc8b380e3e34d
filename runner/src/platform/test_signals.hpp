#pragma once

namespace runner {

// Signals as a program started on its own finds them, for a test and whatever it starts: what
// the runner set for its own writes, or the way the run was started left behind (a mask kept
// across fork and exec), would otherwise reach them.

// In a process started for one test, before the test runs: SIGPIPE at its default action and no
// signal blocked.
void give_test_default_signals();

// On a runner's thread about to run a test: no signal blocked on it. SIGPIPE stays caught there,
// for the runner's own writes; a caught signal is back at its default in a program executed.
void unblock_signals_on_this_thread();

}  // namespace runner
