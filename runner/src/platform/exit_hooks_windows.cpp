// The exit note's hooks on Windows: the C runtime runs them without the status exit() was given.
// Only the universal C runtime has quick_exit; the older msvcrt has none to hook.

#include <cstdlib>
#include <mutex>

#include "platform/exit_hooks.hpp"

namespace runner::exit_hooks {
namespace {

void on_exit_hook() {
    note_process_exit({ProcessExit::Call::exit, std::nullopt});
}

#if defined(_UCRT)
void on_quick_exit_hook() {
    note_process_exit({ProcessExit::Call::quick_exit, std::nullopt});
}
#endif

}  // namespace

void install_once() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::atexit(on_exit_hook);
#if defined(_UCRT)
        ::at_quick_exit(on_quick_exit_hook);
#endif
    });
}

}  // namespace runner::exit_hooks
