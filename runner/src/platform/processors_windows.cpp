/*
 * Counts the bits set in the process's affinity mask, with the standard library's hint as
 * fallback.
 */
#include <bitset>
#include <thread>

#include <windows.h>

#include "platform/processors.hpp"

namespace runner {

std::size_t available_processors() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != FALSE) {
        const auto count = std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count();
        // Windows reports a zero mask for a process with threads in several processor groups.
        if (count > 0) return count;
    }
    return std::thread::hardware_concurrency();
}

}  // namespace runner
