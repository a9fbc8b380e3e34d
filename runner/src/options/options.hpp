#pragma once

// The run configuration: filled once from the command line and the environment before any test
// runs, read by selection, execution and the reports. Nothing after this stage reads the
// environment.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "options/environment_table.hpp"
#include "options/option_problem.hpp"
#include "options/shard.hpp"
#include "options/time_thresholds.hpp"

namespace runner {

enum class RunIgnored { no, yes, only };
enum class ColorConfig { automatic, always, never };
enum class OutputFormat { pretty, terse, json, junit };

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
    bool exclude_should_panic = false;
    bool fail_fast = false;
    bool report_time = false;
    bool ensure_time = false;
    // Whether the run is shuffled: `--shuffle`, a seed, or the shuffle variable. A missing seed
    // is taken from the clock when the run's order is made (select/).
    bool shuffle = false;
    // From `--shuffle-seed`, else from the shuffle-seed variable.
    std::optional<std::uint64_t> shuffle_seed;
    // Filled (every test type) only with `--report-time` or `--ensure-time`.
    TimeThresholds time_thresholds;
    // `--test-threads`, else the thread-count variable, else the processors available (at least
    // 1). An unusable variable is reported when tests are about to run, not before a listing.
    Expected<std::size_t, VariableProblem> worker_count = std::size_t{1};
    // The shard a distributed test engine asks for, if any; a problem stops a run and a listing.
    Expected<std::optional<Shard>, ShardProblem> shard = std::optional<Shard>();
    // How long one test may run before it is ended (child processes) or left behind (threads)
    // and fails as timed out: the test-timeout variable. Absent: no limit.
    std::optional<std::chrono::nanoseconds> test_timeout;
    // The whole program's time budget as its host gives it (a distributed test engine's
    // variable), counted from the program's start. Absent: none.
    std::optional<std::chrono::nanoseconds> host_time_budget;
    // Everything the environment says, read once. Used as it is for isolation (each test in a
    // child process), stack traces, the engines' files, the terminal and a child's own variables.
    EnvironmentSettings environment;

    bool operator==(const Options&) const = default;
};

// What the command line asks for besides a run: the help page.
struct ShowHelp {
    std::string text;
};
using CommandLine = std::variant<Options, ShowHelp>;

// Turns the arguments (program name first) and the environment's settings into options or the
// help page, or says why it cannot. `available_processors` (0 when unknown) is the worker count
// when nothing else gives one. Pure: prints nothing, never throws on any words or values.
Expected<CommandLine, OptionProblem> parse_command_line(const std::vector<std::string>& args,
                                                        const EnvironmentSettings& environment,
                                                        std::size_t available_processors);

// The worker count: `option`, else the thread-count variable's, else `available_processors`
// (0 when unknown counts as 1).
Expected<std::size_t, VariableProblem> resolve_worker_count(
    std::optional<std::size_t> option, const VariableReading<std::uint64_t>& variable,
    std::size_t available_processors);

}  // namespace runner
