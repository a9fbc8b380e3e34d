#pragma once

// What each platform gives the exit note: hooks that run when the process leaves through exit()
// or quick_exit() and call `note_process_exit`, with the status where the platform tells it.

#include <optional>

namespace runner {

// How the process is leaving through the C library.
struct ProcessExit {
    enum class Call { exit, quick_exit };
    Call call = Call::exit;
    // Absent where the platform does not tell its exit hooks the status.
    std::optional<int> status;
};

// Called by the hooks on the exiting thread: hands the exit to the exit watch in force, if any.
void note_process_exit(const ProcessExit& exit);

}  // namespace runner

namespace runner::exit_hooks {

// Registers the hooks the first time it is called. They cannot be taken back; they do nothing
// while no exit watch is in force.
void install_once();

}  // namespace runner::exit_hooks
