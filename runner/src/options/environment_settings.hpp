#pragma once

// What the runner's environment variables mean. Each reader returns either the setting or the
// message that stops the run.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "options/options.hpp"

namespace runner {

// The on/off variables share one reading: unset or "0" is off, any other value (the empty one
// included) is on.

// On turns capture off.
bool nocapture_from_env(const Environment& env);

// On turns shuffling on.
bool shuffle_from_env(const Environment& env);

// On ends a failure report with a stack trace.
bool backtrace_from_env(const Environment& env);

// On runs each test in a child process.
bool isolate_from_env(const Environment& env);

// Absent when the variable is unset.
std::variant<std::optional<std::uint64_t>, std::string> shuffle_seed_from_env(
    const Environment& env);

// Every test type gets a threshold: its variable's "WARN_MS,CRITICAL_MS", else its default.
std::variant<TimeThresholds, std::string> time_thresholds_from_env(const Environment& env);

// The worker count: `--test-threads`, else the thread-count variable, else `available_processors`
// (0 when unknown counts as 1). An invalid variable gives the failure message instead; the
// program entry reports it before the first test.
std::variant<std::size_t, std::string> resolve_worker_count(const Options& options,
                                                            const Environment& env,
                                                            std::size_t available_processors);

// Defaults when a time-threshold variable is unset.
inline constexpr TimeThreshold default_unit_threshold{std::chrono::milliseconds(50),
                                                      std::chrono::milliseconds(100)};
inline constexpr TimeThreshold default_integration_threshold{std::chrono::milliseconds(500),
                                                             std::chrono::milliseconds(1000)};
inline constexpr TimeThreshold default_doc_threshold{std::chrono::milliseconds(500),
                                                     std::chrono::milliseconds(1000)};

}  // namespace runner
