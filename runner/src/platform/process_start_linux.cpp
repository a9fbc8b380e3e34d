#include "platform/process_start.hpp"

#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace runner {
namespace {

// The process's start in clock ticks since boot: the 22nd field of /proc/self/stat. The second
// field, the command's name, is in parentheses and may hold spaces and parentheses itself, so the
// fields are counted from the last closing one.
std::optional<unsigned long long> start_ticks_since_boot() {
    // Through a descriptor closed on exec, as every descriptor the runner opens.
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    const std::string line(buffer, static_cast<std::size_t>(got));
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    unsigned long long ticks = 0;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, ticks);
    if (error != std::errc() || stop != end) return std::nullopt;
    return ticks;
}

}  // namespace

std::chrono::steady_clock::time_point process_start_time() {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    const auto now = std::chrono::steady_clock::now();
    const std::optional<unsigned long long> ticks = start_ticks_since_boot();
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    // The kernel counts the start on the boot clock, which runs on through a suspend where the
    // steady clock stops; the time since the start is then measured on the boot clock too.
    timespec boot_clock{};
    if (!ticks || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot_clock) != 0)
        return now;
    const auto per_second = static_cast<unsigned long long>(ticks_per_second);
    // A start after the boot clock's now is no start; leaving it out also keeps the sums in range.
    if (*ticks / per_second > static_cast<unsigned long long>(boot_clock.tv_sec)) return now;
    const nanoseconds started =
        seconds(static_cast<long long>(*ticks / per_second)) +
        nanoseconds(static_cast<long long>(*ticks % per_second * 1'000'000'000ULL / per_second));
    const nanoseconds since_boot = seconds(boot_clock.tv_sec) + nanoseconds(boot_clock.tv_nsec);
    if (started >= since_boot) return now;
    return now -
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(since_boot - started);
}

}  // namespace runner
