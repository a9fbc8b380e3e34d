/*
 * Asks the kernel for both ids; in a process's main thread they are equal.
 */
#include "platform/thread_identity.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace runner {

long current_os_thread_id() {
    return static_cast<long>(::syscall(SYS_gettid));
}

long current_process_id() {
    return static_cast<long>(::getpid());
}

}  // namespace runner
