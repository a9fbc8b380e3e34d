#pragma once

// Comparisons of a test's execution time with a threshold in milliseconds. A threshold may be
// anything the environment accepts (up to the largest 64-bit count of milliseconds), far beyond
// what a count of nanoseconds can hold: converting it would wrap, so these compare without
// converting what cannot be converted.

#include <chrono>
#include <compare>
#include <limits>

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

// Whether `elapsed` is over `threshold` (the time limit).
constexpr bool exceeds(std::chrono::nanoseconds elapsed, std::chrono::milliseconds threshold) {
    return compare_time(elapsed, threshold) > 0;
}

}  // namespace runner
