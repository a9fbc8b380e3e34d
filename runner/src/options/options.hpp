#pragma once

// The run configuration: filled once from the command line and the environment before any test
// runs, read by selection, execution and the reports.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirrel/runner/test.hpp"
#include "platform/environment.hpp"

namespace runner {

enum class RunIgnored { no, yes, only };
enum class ColorConfig { automatic, always, never };
enum class OutputFormat { pretty, terse, json, junit };

// Warn and critical execution times of one test type (from the time-threshold variables).
struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;

    bool operator==(const TimeThreshold&) const = default;
};

struct TimeThresholds {
    std::optional<TimeThreshold> unit;
    std::optional<TimeThreshold> integration;
    std::optional<TimeThreshold> doc;

    // The threshold for tests of this type, if one is set.
    std::optional<TimeThreshold> for_type(TestType type) const {
        switch (type) {
            case TestType::unit:
                return unit;
            case TestType::integration:
                return integration;
            case TestType::doc:
                return doc;
            case TestType::unknown:
                break;
        }
        return std::nullopt;
    }

    bool operator==(const TimeThresholds&) const = default;
};

struct Options {
    bool list = false;
    std::vector<std::string> filters;
    bool filter_exact = false;
    std::vector<std::string> skip;
    RunIgnored run_ignored = RunIgnored::no;
    bool run_tests = true;
    bool bench_benchmarks = false;
    // When set, the program entry warns "warning: `--logfile` is deprecated" before the run: on
    // standard output without a line break, where the report for people that follows begins with
    // one; on standard error, with a line break, when standard output is machine-readable.
    std::optional<std::filesystem::path> logfile;
    bool nocapture = false;
    ColorConfig color = ColorConfig::automatic;
    OutputFormat format = OutputFormat::pretty;
    std::optional<std::size_t> test_threads;
    bool show_output = false;
    bool unstable_allowed = false;
    bool force_run_in_process = false;
    // Each test in a child process of its own: asked for through the isolation variable. The
    // run also isolates when the build cannot unwind, unless `--force-run-in-process` is given.
    bool isolate = false;
    bool exclude_should_panic = false;
    bool fail_fast = false;
    bool report_time = false;
    bool ensure_time = false;
    // Whether the run is shuffled: `--shuffle`, a seed, or the shuffle variable. A missing seed
    // is taken from the clock by the program entry.
    bool shuffle = false;
    // From `--shuffle-seed`, else from the shuffle-seed variable.
    std::optional<std::uint64_t> shuffle_seed;
    // Filled (every test type) only with `--report-time` or `--ensure-time`.
    TimeThresholds time_thresholds;

    bool operator==(const Options&) const = default;
};

// The names of the variables the runner consults, in one place.
namespace env {
inline constexpr std::string_view test_threads = "MIRREL_TEST_THREADS";
inline constexpr std::string_view nocapture = "MIRREL_TEST_NOCAPTURE";
inline constexpr std::string_view unstable = "MIRREL_TEST_UNSTABLE";
inline constexpr std::string_view shuffle = "MIRREL_TEST_SHUFFLE";
inline constexpr std::string_view shuffle_seed = "MIRREL_TEST_SHUFFLE_SEED";
inline constexpr std::string_view time_unit = "MIRREL_TEST_TIME_UNIT";
inline constexpr std::string_view time_integration = "MIRREL_TEST_TIME_INTEGRATION";
inline constexpr std::string_view time_doctest = "MIRREL_TEST_TIME_DOCTEST";
inline constexpr std::string_view backtrace = "MIRREL_BACKTRACE";
inline constexpr std::string_view isolate = "MIRREL_TEST_ISOLATE";
}  // namespace env

// What the command-line stage decides: print the help page, stop with an error message (written
// after "error: "), or run with these options.
struct ShowHelp {
    std::string text;
};
struct OptionError {
    std::string message;
};
using ParsedCommandLine = std::variant<Options, ShowHelp, OptionError>;

// Turns the arguments (program name first) and the environment into options, help or an error.
// Pure: prints nothing, never throws on any words or variable values.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const Environment& env);

}  // namespace runner
