/*
 * Counts the bits set in the calling thread's affinity mask, with the standard library's hint as
 * fallback.
 */
#include "platform/processors.hpp"

#include <thread>

#include <sched.h>

namespace runner {

std::size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    // Also reached when the kernel's mask is wider than cpu_set_t; may give 0.
    return std::thread::hardware_concurrency();
}

}  // namespace runner
