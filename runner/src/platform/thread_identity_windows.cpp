/*
 * Returns the Win32 ids, unsigned 32-bit values cast to an equally wide long.
 */
#include "platform/thread_identity.hpp"

#include <windows.h>

namespace runner {

long current_os_thread_id() {
    return static_cast<long>(GetCurrentThreadId());
}

long current_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

}  // namespace runner
