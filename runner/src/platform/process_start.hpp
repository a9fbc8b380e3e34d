#pragma once

#include <chrono>

namespace runner {

// When this process started, on the steady clock: before its loader, its static initializers and
// any sanitizer's set-up ran, as far as the system keeps that time. Never later than now; now
// itself when the system cannot say.
std::chrono::steady_clock::time_point process_start_time();

}  // namespace runner
