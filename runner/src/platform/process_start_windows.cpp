#include <windows.h>

#include "platform/process_start.hpp"

namespace runner {
namespace {

// A FILETIME's count of 100-nanosecond intervals.
long long intervals(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<long long>(value.QuadPart);
}

}  // namespace

// The creation time is kept on the system clock alone, so the time since the start is taken on
// that clock too: one set forward meanwhile makes the process look older than it is, one set back
// past its start leaves now.
std::chrono::steady_clock::time_point process_start_time() {
    const auto now = std::chrono::steady_clock::now();
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == FALSE)
        return now;
    FILETIME system_now{};
    GetSystemTimeAsFileTime(&system_now);
    const long long since_start = intervals(system_now) - intervals(created);
    if (since_start <= 0) return now;
    using hundred_nanoseconds = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     hundred_nanoseconds(since_start));
}

}  // namespace runner
