#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "capture/stream_routing.hpp"
#include "execute/events.hpp"
#include "execute/run_config.hpp"
#include "invoke/failure_report.hpp"
#include "options/options.hpp"
#include "select/select.hpp"

namespace runner {

// What the run worked out before starting, beside the options record.
struct ExecutionPlan {
    std::size_t worker_count = 1;
    std::optional<std::uint64_t> shuffle_seed;  // the seed in use, shown in the start event
    std::string program_name;                   // the name child processes are started under
    // The run's tests in registry order, which `order` points into: a child process is told the
    // position of its test here, the same in every process of the program.
    std::span<const TestDescriptor> registry;
    // When the run must stop its tests: shortly before the host's time budget ends.
    std::optional<std::chrono::steady_clock::time_point> run_deadline;
};

struct ExecutionOutcome {
    RunCounts counts;
    std::optional<std::error_code> write_error;
    // Tests ended at their timeout whose threads still run: the program cannot wait for
    // them to end.
    std::vector<std::string> left_running;
};

// When a run whose process started at `process_start` must stop its tests to end inside the
// host's time budget (report_margin before its end).
std::chrono::steady_clock::time_point run_deadline(
    std::chrono::steady_clock::time_point process_start, std::chrono::nanoseconds budget);

// Runs the tests in the given order, at most `plan.worker_count` at a time, each on a new thread
// named after it or, when the run isolates tests, each in a child process of its own; tells
// `listener` everything from this (the calling) thread. `capture` is null when output capture is
// off.
ExecutionOutcome execute_tests(const std::vector<SelectedTest>& order, std::size_t filtered_out,
                               const Options& options, const ExecutionPlan& plan,
                               const RunConfig& config, StreamRouting* capture,
                               std::shared_ptr<FailureReporting> failures, RunListener& listener);

// Whether the run's tests go into child processes: when asked for, and always when a failed check
// cannot unwind in this build, unless the command line forces them into the runner's process.
bool isolates_tests(const Options& options, bool build_can_unwind);

#if defined(__cpp_exceptions)
inline constexpr bool build_can_unwind = true;
#else
inline constexpr bool build_can_unwind = false;
#endif

}  // namespace runner
