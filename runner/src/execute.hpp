#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "events.hpp"
#include "failure_report.hpp"
#include "output_capture.hpp"
#include "runner/options.hpp"
#include "runner/run.hpp"
#include "runner/select.hpp"

namespace runner {

struct ExecutionSettings {
    std::size_t worker_count = 1;
    bool fail_fast = false;
    bool keep_successes = false;  // successes are shown at the end
    bool ensure_time = false;
    TimeThresholds thresholds;
    std::optional<std::uint64_t> shuffle_seed;  // shown in the start event
    std::chrono::milliseconds slow_threshold = std::chrono::seconds(60);
    ThreadStarter start_thread;  // empty: std::thread
};

struct ExecutionOutcome {
    RunCounts counts;
    std::optional<std::error_code> write_error;
};

// Runs the tests in the given order, each on a new thread named after it, at most
// `worker_count` at a time, and tells `listener` everything from this (the calling) thread.
// `capture` is null when output capture is off.
ExecutionOutcome execute_tests(const std::vector<SelectedTest>& order, std::size_t filtered_out,
                               const ExecutionSettings& settings, OutputCapture* capture,
                               FailureReporting& failures, RunListener& listener);

// The critical time of a test of this type under the given thresholds, if one is set.
std::optional<std::chrono::milliseconds> critical_time(const TimeThresholds& thresholds,
                                                       TestType type);
std::optional<TimeThreshold> threshold_for(const TimeThresholds& thresholds, TestType type);

}  // namespace runner
