// The exit note's hooks on POSIX systems. The C library's own on_exit (glibc) tells a hook the
// status that exit() was given; elsewhere atexit runs the hook without it, and at_quick_exit never
// tells it.

#include <cstdlib>
#include <mutex>

#include "platform/exit_hooks.hpp"

namespace runner::exit_hooks {
namespace {

#if defined(__GLIBC__)
void on_exit_hook(int status, void*) {
    note_process_exit({ProcessExit::Call::exit, status});
}
#else
void on_exit_hook() {
    note_process_exit({ProcessExit::Call::exit, std::nullopt});
}
#endif

void on_quick_exit_hook() {
    note_process_exit({ProcessExit::Call::quick_exit, std::nullopt});
}

}  // namespace

void install_once() {
    static std::once_flag installed;
    std::call_once(installed, [] {
#if defined(__GLIBC__)
        ::on_exit(on_exit_hook, nullptr);
#else
        std::atexit(on_exit_hook);
#endif
        std::at_quick_exit(on_quick_exit_hook);
    });
}

}  // namespace runner::exit_hooks
