// The command-line stage: words, then the checks in a fixed order, the first failure ending it.

#include <limits>
#include <optional>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "options/command_words.hpp"
#include "options/decimal_number.hpp"
#include "options/environment_settings.hpp"
#include "options/help_text.hpp"
#include "options/option_table.hpp"
#include "options/options.hpp"
#include "options/output_formats.hpp"

namespace runner {
namespace {

std::string unstable_only(std::string_view what) {
    return std::string(what) + " is only accepted with -Z unstable-options, which needs " +
           std::string(env::unstable) + " set";
}

std::string unstable_flag_refused(const OptionEntry& entry) {
    return unstable_only("the \"--" + std::string(entry.long_name) + "\" flag");
}

// Checks in the order users are told about them; each returns the error message, if any.
class CommandLineChecks {
  public:
    CommandLineChecks(const CommandWords& words, const Environment& env)
        : words_(words), env_(env) {}

    std::optional<std::string> run() {
        for (auto check : {&CommandLineChecks::unstable_gate, &CommandLineChecks::unstable_flags,
                           &CommandLineChecks::ignored_modes, &CommandLineChecks::test_threads,
                           &CommandLineChecks::color, &CommandLineChecks::format,
                           &CommandLineChecks::environment}) {
            if (auto error = (this->*check)()) return error;
        }
        plain_options();
        return std::nullopt;
    }

    Options take() { return std::move(options_); }

  private:
    std::optional<std::string> unstable_gate() {
        if (!words_.has(OptionId::unstable_z)) return std::nullopt;
        if (!env_(env::unstable)) {
            return "the option `Z` is only accepted when " + std::string(env::unstable) + " is set";
        }
        if (words_.value(OptionId::unstable_z) != "unstable-options") {
            return "Unrecognized option to `Z`";
        }
        options_.unstable_allowed = true;
        return std::nullopt;
    }

    std::optional<std::string> unstable_flags() {
        for (const OptionEntry& entry : option_table()) {
            if (!entry.unstable_only || !words_.has(entry.id)) continue;
            if (entry.id == OptionId::shuffle_seed) {
                const auto seed = parse_decimal_u64(words_.value(entry.id));
                if (const auto* reason = std::get_if<std::string_view>(&seed)) {
                    return "argument for --shuffle-seed must be a number (error: " +
                           std::string(*reason) + ")";
                }
                options_.shuffle_seed = std::get<std::uint64_t>(seed);
            }
            if (!options_.unstable_allowed) return unstable_flag_refused(entry);
        }
        options_.force_run_in_process = words_.has(OptionId::force_run_in_process);
        options_.exclude_should_panic = words_.has(OptionId::exclude_should_panic);
        options_.fail_fast = words_.has(OptionId::fail_fast);
        options_.report_time = words_.has(OptionId::report_time);
        options_.ensure_time = words_.has(OptionId::ensure_time);
        options_.shuffle = words_.has(OptionId::shuffle);
        return std::nullopt;
    }

    std::optional<std::string> ignored_modes() {
        const bool include = words_.has(OptionId::include_ignored);
        const bool only = words_.has(OptionId::ignored);
        if (include && only) {
            return "the options --include-ignored and --ignored are mutually exclusive";
        }
        options_.run_ignored = include ? RunIgnored::yes : only ? RunIgnored::only : RunIgnored::no;
        return std::nullopt;
    }

    std::optional<std::string> test_threads() {
        if (!words_.has(OptionId::test_threads)) return std::nullopt;
        const auto count = parse_decimal_u64(words_.value(OptionId::test_threads));
        if (const auto* reason = std::get_if<std::string_view>(&count)) {
            return "argument for --test-threads must be a number > 0 (error: " +
                   std::string(*reason) + ")";
        }
        const std::uint64_t value = std::get<std::uint64_t>(count);
        if (value == 0) return "argument for --test-threads must not be 0";
        if (value > std::numeric_limits<std::size_t>::max()) {
            return "argument for --test-threads must be a number > 0 (error: " +
                   std::string(number_reason::too_large) + ")";
        }
        options_.test_threads = static_cast<std::size_t>(value);
        return std::nullopt;
    }

    std::optional<std::string> color() {
        if (!words_.has(OptionId::color)) return std::nullopt;
        const std::string& value = words_.value(OptionId::color);
        if (value == "auto") {
            options_.color = ColorConfig::automatic;
        } else if (value == "always") {
            options_.color = ColorConfig::always;
        } else if (value == "never") {
            options_.color = ColorConfig::never;
        } else {
            return "argument for --color must be auto, always, or never (was " +
                   debugrepr::escape_for_message(value) + ")";
        }
        return std::nullopt;
    }

    std::optional<std::string> format() {
        if (!words_.has(OptionId::format)) {
            options_.format =
                words_.has(OptionId::quiet) ? OutputFormat::terse : OutputFormat::pretty;
            return std::nullopt;
        }
        const std::string& value = words_.value(OptionId::format);
        const OutputFormatInfo* format = find_output_format(value);
        if (format == nullptr) {
            return "argument for --format must be " + format_names() + " (was " +
                   debugrepr::escape_for_message(value) + ")";
        }
        if (format->unstable && !options_.unstable_allowed) {
            return unstable_only("the \"" + std::string(format->name) + "\" format");
        }
        options_.format = format->id;
        return std::nullopt;
    }

    // "pretty, terse, json or junit"
    static std::string format_names() {
        std::string names;
        for (std::size_t i = 0; i < output_formats.size(); ++i) {
            if (i != 0) names += i + 1 == output_formats.size() ? " or " : ", ";
            names += output_formats[i].name;
        }
        return names;
    }

    // The variables are read after every command-line check, so a bad command line is always
    // reported first.
    std::optional<std::string> environment() {
        if (options_.unstable_allowed) {
            if (!words_.has(OptionId::shuffle) && shuffle_from_env(env_)) options_.shuffle = true;
            if (!words_.has(OptionId::shuffle_seed)) {
                auto seed = shuffle_seed_from_env(env_);
                if (auto* message = std::get_if<std::string>(&seed)) return std::move(*message);
                options_.shuffle_seed = std::get<std::optional<std::uint64_t>>(seed);
            }
        }
        if (options_.shuffle_seed) options_.shuffle = true;
        if (options_.report_time || options_.ensure_time) {
            auto thresholds = time_thresholds_from_env(env_);
            if (auto* message = std::get_if<std::string>(&thresholds)) return std::move(*message);
            options_.time_thresholds = std::get<TimeThresholds>(thresholds);
        }
        return std::nullopt;
    }

    void plain_options() {
        options_.list = words_.has(OptionId::list);
        options_.filters = words_.filters;
        options_.filter_exact = words_.has(OptionId::exact);
        options_.skip = words_.values(OptionId::skip);
        options_.bench_benchmarks = words_.has(OptionId::bench);
        options_.run_tests = !words_.has(OptionId::bench) || words_.has(OptionId::test);
        if (words_.has(OptionId::logfile)) {
            // A word that cannot name a file on this system leaves an empty path, which no
            // file can be created at.
            options_.logfile = debugrepr::path_from_utf8(words_.value(OptionId::logfile))
                                   .value_or(std::filesystem::path());
        }
        options_.nocapture = words_.has(OptionId::no_capture) || words_.has(OptionId::nocapture) ||
                             nocapture_from_env(env_);
        options_.show_output = words_.has(OptionId::show_output);
        options_.isolate = isolate_from_env(env_);
    }

    const CommandWords& words_;
    const Environment& env_;
    Options options_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const Environment& env) {
    auto split = split_command_words(args);
    if (auto* error = std::get_if<WordsError>(&split))
        return OptionError{std::move(error->message)};
    const CommandWords& words = std::get<CommandWords>(split);

    if (words.has(OptionId::help)) {
        // An empty name is no name.
        const bool named = !args.empty() && !args.front().empty();
        return ShowHelp{help_page(named ? debugrepr::escape_for_message(args.front()) : "...")};
    }

    // An empty reader means an empty environment rather than an exception.
    const Environment no_variables = [](std::string_view) { return std::optional<std::string>(); };
    CommandLineChecks checks(words, env ? env : no_variables);
    if (auto error = checks.run()) return OptionError{std::move(*error)};
    return checks.take();
}

}  // namespace runner
