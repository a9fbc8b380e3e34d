// The command-line stage: words, then the checks in a fixed order, the first failure ending it;
// then what the environment adds to the options.

#include "options/options.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "options/command_words.hpp"
#include "options/decimal_number.hpp"
#include "options/help_text.hpp"
#include "options/option_table.hpp"
#include "options/output_formats.hpp"

namespace runner {
namespace {

using Kind = OptionProblem::Kind;
using Check = Expected<void, OptionProblem>;

// The defaults serve the kinds whose message needs no details. The result converts to whichever
// Expected the calling check returns.
Unexpected<OptionProblem> refused(Kind kind, std::string subject = {},
                                  std::optional<NumberProblem> number = std::nullopt) {
    return unexpected(OptionProblem{kind, std::move(subject), number, std::nullopt});
}

Unexpected<OptionProblem> refused(const VariableProblem& variable) {
    return unexpected(OptionProblem{Kind::variable, {}, std::nullopt, variable});
}

// A variable's reading where the command line makes use of it: absent, the value, or the
// problem that stops the run.
template <class T>
Expected<std::optional<T>, OptionProblem> used(const VariableReading<T>& reading) {
    // The reading has two layers: the outer one says whether the variable is present, the inner
    // one whether its value could be read. Absence is a success holding an empty optional, so
    // callers can tell it from a refusal.
    if (!reading) return std::optional<T>();
    if (!*reading) return refused(reading->reason());
    return std::optional<T>(**reading);
}

// Checks in the order users are told about them.
class CommandLineChecks {
  public:
    // Keeps references to both arguments, so they must outlive this object. The options also get
    // their own copy of the environment.
    CommandLineChecks(const CommandWords& words, const EnvironmentSettings& environment)
        : words_(words), environment_(environment) {
        options_.environment = environment;
    }

    // The order carries data as well as priority: unstable_gate sets unstable_allowed, which
    // unstable_flags, format and variables read, and variables also needs the seed and time flags
    // that unstable_flags stores. After a failure the options are only partly filled.
    Check run() {
        for (auto check : {&CommandLineChecks::unstable_gate, &CommandLineChecks::unstable_flags,
                           &CommandLineChecks::ignored_modes, &CommandLineChecks::test_threads,
                           &CommandLineChecks::color, &CommandLineChecks::format,
                           &CommandLineChecks::variables}) {
            if (Check passed = (this->*check)(); !passed) return passed;
        }
        plain_options();
        return {};
    }

    // Moves the options out, so call it once, after run() has succeeded.
    Options take() { return std::move(options_); }

  private:
    Check unstable_gate() {
        if (!words_.has(OptionId::unstable_z)) return {};
        // The gate is tested before the value, so -Z with a wrong value reports the unset variable
        // first.
        if (!environment_.unstable) return refused(Kind::unstable_gate_unset);
        if (words_.value(OptionId::unstable_z) != "unstable-options") {
            return refused(Kind::unknown_unstable_value);
        }
        options_.unstable_allowed = true;
        return {};
    }

    Check unstable_flags() {
        // Goes in table order, not in the order typed. With several refused flags, the one listed
        // first in the table is reported.
        for (const OptionEntry& entry : option_table()) {
            if (!entry.unstable_only || !words_.has(entry.id)) continue;
            if (entry.id == OptionId::shuffle_seed) {
                // The seed is parsed before permission is checked, so "--shuffle-seed abc" without
                // -Z reports the bad number and not the unstable flag.
                const auto seed = parse_decimal_u64(words_.value(entry.id));
                if (!seed) return refused(Kind::seed_not_a_number, {}, seed.reason());
                options_.shuffle_seed = *seed;
            }
            if (!options_.unstable_allowed) {
                return refused(Kind::unstable_flag, std::string(entry.long_name));
            }
        }
        // Reached only when every unstable flag given was allowed, so these can be copied without
        // further tests.
        options_.force_run_in_process = words_.has(OptionId::force_run_in_process);
        options_.exclude_should_panic = words_.has(OptionId::exclude_should_panic);
        options_.fail_fast = words_.has(OptionId::fail_fast);
        options_.report_time = words_.has(OptionId::report_time);
        options_.ensure_time = words_.has(OptionId::ensure_time);
        options_.shuffle = words_.has(OptionId::shuffle);
        return {};
    }

    Check ignored_modes() {
        const bool include = words_.has(OptionId::include_ignored);
        const bool only = words_.has(OptionId::ignored);
        if (include && only) return refused(Kind::ignored_modes_together);
        options_.run_ignored = include ? RunIgnored::yes : only ? RunIgnored::only : RunIgnored::no;
        return {};
    }

    Check test_threads() {
        // Leaves the count unset, so resolve_worker_count falls back to the variable or the
        // processors.
        if (!words_.has(OptionId::test_threads)) return {};
        const auto count = parse_decimal_u64(words_.value(OptionId::test_threads));
        if (!count) return refused(Kind::thread_count_not_a_number, {}, count.reason());
        if (*count == 0) return refused(Kind::thread_count_zero);
        // Matters where std::size_t is narrower than 64 bits: with 32 bits the cast below would
        // turn 4294967297 into 1.
        if (*count > std::numeric_limits<std::size_t>::max()) {
            return refused(Kind::thread_count_not_a_number, {}, NumberProblem::too_large);
        }
        options_.test_threads = static_cast<std::size_t>(*count);
        return {};
    }

    Check color() {
        if (!words_.has(OptionId::color)) return {};
        // The comparison is exact, so "Always" is refused.
        const std::string& value = words_.value(OptionId::color);
        if (value == "auto") {
            options_.color = ColorConfig::automatic;
        } else if (value == "always") {
            options_.color = ColorConfig::always;
        } else if (value == "never") {
            options_.color = ColorConfig::never;
        } else {
            return refused(Kind::unknown_colour, value);
        }
        return {};
    }

    Check format() {
        // --quiet counts only when --format is absent; with both, --format decides.
        if (!words_.has(OptionId::format)) {
            options_.format =
                words_.has(OptionId::quiet) ? OutputFormat::terse : OutputFormat::pretty;
            return {};
        }
        const std::string& value = words_.value(OptionId::format);
        const OutputFormatInfo* format = find_output_format(value);
        if (format == nullptr) return refused(Kind::unknown_format, value);
        if (format->unstable && !options_.unstable_allowed) {
            return refused(Kind::unstable_format, std::string(format->name));
        }
        options_.format = format->id;
        return {};
    }

    // The variables the command line decides about come after every command-line check, so a
    // bad command line is always reported first.
    Check variables() {
        // The shuffle variables are ignored unless -Z unstable-options was accepted.
        if (options_.unstable_allowed) {
            if (environment_.shuffle) options_.shuffle = true;
            // A seed on the command line wins, and the variable is then not examined, so a
            // malformed value there does not stop the run.
            if (!words_.has(OptionId::shuffle_seed)) {
                auto seed = used(environment_.shuffle_seed);
                if (!seed) return unexpected(std::move(seed).reason());
                options_.shuffle_seed = *seed;
            }
        }
        // A seed from either source turns shuffling on, so this must follow the block above.
        if (options_.shuffle_seed) options_.shuffle = true;
        // Pairs each reading with the member it fills. These two are read on every run, whether or
        // not unstable options are allowed.
        for (const auto& [reading, field] :
             {std::pair{&environment_.test_timeout, &Options::test_timeout},
              std::pair{&environment_.host_time_budget, &Options::host_time_budget}}) {
            auto limit = used(*reading);
            if (!limit) return unexpected(std::move(limit).reason());
            options_.*field = *limit;
        }
        // The thresholds are read only when a time option uses them, so a malformed one cannot
        // stop other runs. They are tried in the order unit, integration, doctest, and the first
        // bad one is reported.
        if (options_.report_time || options_.ensure_time) {
            const struct {
                const VariableReading<TimeThreshold>& reading;
                TimeThreshold fallback;
                std::optional<TimeThreshold> TimeThresholds::*field;
            } kinds[] = {
                {environment_.time_unit, default_unit_threshold, &TimeThresholds::unit},
                {environment_.time_integration, default_integration_threshold,
                 &TimeThresholds::integration},
                {environment_.time_doctest, default_doc_threshold, &TimeThresholds::doc},
            };
            for (const auto& kind : kinds) {
                auto threshold = used(kind.reading);
                if (!threshold) return unexpected(std::move(threshold).reason());
                // The dot binds tighter than .*, so kind.field is taken first and then applied to
                // time_thresholds. An absent variable gives the default.
                options_.time_thresholds.*kind.field = threshold->value_or(kind.fallback);
            }
        }
        return {};
    }

    // Copies the settings that cannot be refused, which is why it returns nothing and runs after
    // the checks.
    void plain_options() {
        options_.list = words_.has(OptionId::list);
        options_.filters = words_.filters;
        options_.filter_exact = words_.has(OptionId::exact);
        options_.skip = words_.values(OptionId::skip);
        options_.bench_benchmarks = words_.has(OptionId::bench);
        // --bench alone turns tests off, --bench with --test runs both, and without --bench tests
        // run.
        options_.run_tests = !words_.has(OptionId::bench) || words_.has(OptionId::test);
        if (words_.has(OptionId::logfile)) {
            // A word that cannot name a file on this system leaves an empty path, which no
            // file can be created at.
            options_.logfile = debugrepr::path_from_utf8(words_.value(OptionId::logfile))
                                   .value_or(std::filesystem::path());
        }
        // Any one of the three sources is enough, so the command line cannot turn off what the
        // variable turned on.
        options_.nocapture = words_.has(OptionId::no_capture) || words_.has(OptionId::nocapture) ||
                             environment_.nocapture;
        options_.show_output = words_.has(OptionId::show_output);
        options_.shard = shard_from(environment_);
    }

    const CommandWords& words_;
    const EnvironmentSettings& environment_;
    Options options_;
};

}  // namespace

// The words are split first, and an error there wins even over --help. Then help, the checks and
// the worker count follow.
Expected<CommandLine, OptionProblem> parse_command_line(const std::vector<std::string>& args,
                                                        const EnvironmentSettings& environment,
                                                        std::size_t available_processors) {
    auto words = split_command_words(args);
    if (!words) return unexpected(std::move(words).reason());

    // Comes before the checks, so "--help --test-threads 0" shows the help and does not report the
    // zero.
    if (words->has(OptionId::help)) {
        // An empty name is no name.
        const bool named = !args.empty() && !args.front().empty();
        return CommandLine(
            ShowHelp{help_page(named ? debugrepr::escape_for_message(args.front()) : "...")});
    }

    CommandLineChecks checks(*words, environment);
    if (Check passed = checks.run(); !passed) return unexpected(std::move(passed).reason());
    Options options = checks.take();
    // The result is assigned without being tested, so a malformed thread variable does not end
    // this stage.
    options.worker_count =
        resolve_worker_count(options.test_threads, environment.test_threads, available_processors);
    return CommandLine(std::move(options));
}

// The option wins over the variable, and the variable over the processor count. A malformed
// variable is an error only when no option is given.
Expected<std::size_t, VariableProblem> resolve_worker_count(
    std::optional<std::size_t> option, const VariableReading<std::uint64_t>& variable,
    std::size_t available_processors) {
    if (option) return *option;
    if (variable) {
        if (!*variable) return unexpected(variable->reason());
        return static_cast<std::size_t>(**variable);
    }
    // A processor count of 0 becomes 1, so this fallback gives at least one worker.
    return available_processors == 0 ? std::size_t{1} : available_processors;
}

}  // namespace runner
