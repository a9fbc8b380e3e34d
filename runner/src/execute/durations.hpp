#pragma once

// The run's three durations and their texts: a test's time against the `--ensure-time` and colour
// thresholds (too slow), the timeout that ends a test, and the run's deadline (from its host's
// time budget).
//
// A threshold is in milliseconds and may be anything the environment accepts (up to the largest
// 64-bit count of milliseconds), far beyond what a count of nanoseconds can hold: converting it
// would wrap, so these compare without converting what cannot be converted.

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace runner {

// How `elapsed` compares with `threshold`, for every value of both.
constexpr std::strong_ordering compare_time(std::chrono::nanoseconds elapsed,
                                            std::chrono::milliseconds threshold) {
    using std::chrono::nanoseconds;
    constexpr auto per_ms =
        std::chrono::duration_cast<nanoseconds>(std::chrono::milliseconds(1)).count();
    constexpr auto largest = std::numeric_limits<nanoseconds::rep>::max() / per_ms;
    constexpr auto smallest = std::numeric_limits<nanoseconds::rep>::min() / per_ms;
    if (threshold.count() > largest) return std::strong_ordering::less;
    if (threshold.count() < smallest) return std::strong_ordering::greater;
    return elapsed <=> nanoseconds(threshold);
}

// Whether `elapsed` is at least `threshold` (the colour thresholds).
constexpr bool reaches(std::chrono::nanoseconds elapsed, std::chrono::milliseconds threshold) {
    return compare_time(elapsed, threshold) >= 0;
}

// Whether `elapsed` is over `threshold` (too slow, under `--ensure-time`).
constexpr bool exceeds(std::chrono::nanoseconds elapsed, std::chrono::milliseconds threshold) {
    return compare_time(elapsed, threshold) > 0;
}

// How long before its deadline the run stops its tests, so that the reports are written whole
// inside the host's time budget: a tenth of the budget, at most five seconds.
constexpr std::chrono::nanoseconds report_margin(std::chrono::nanoseconds budget) {
    return std::min<std::chrono::nanoseconds>(budget / 10, std::chrono::seconds(5));
}

// Seconds in as few digits as say them exactly: "30", "0.5", "1.25".
inline std::string seconds_text(std::chrono::nanoseconds duration) {
    const std::int64_t count = std::max<std::int64_t>(duration.count(), 0);
    std::string text = std::to_string(count / 1'000'000'000);
    std::int64_t fraction = count % 1'000'000'000;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, 9 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

// The failure note of a test ended at its timeout.
inline std::string timed_out_text(std::chrono::nanoseconds limit) {
    return "timed out after " + seconds_text(limit) + " s";
}

// The failure note of a test ended at the run's deadline, after running `elapsed`.
inline std::string run_out_of_time_text(std::chrono::nanoseconds elapsed) {
    return timed_out_text(std::chrono::round<std::chrono::milliseconds>(elapsed)) +
           ": the run's time ran out";
}

// The note of a test the run's deadline left no time to start.
inline constexpr std::string_view not_run_text = "the run's time ran out";

}  // namespace runner
