/*
 * Reads single settings through the environment reader it is handed and turns each into a value or
 * a complete failure message. The switches share one helper; the numeric settings go through the
 * decimal parser and then add their own range checks. Nothing is cached, so each call asks the
 * reader again. A failure message quotes the variable's name and its escaped value, followed by
 * what was expected.
 */
#include "options/environment_settings.hpp"

#include <limits>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "options/decimal_number.hpp"

namespace runner {
namespace {

// An empty value differs from "0", so it counts as on; only an unset variable or exactly "0" is
// off.
bool set_and_not_zero(const Environment& env, std::string_view name) {
    const std::optional<std::string> value = env(name);
    return value.has_value() && *value != "0";
}

std::string variable_is(std::string_view name, std::string_view value) {
    return std::string(name) + " is `" + debugrepr::escape_for_message(value) + "`";
}

std::optional<std::chrono::milliseconds> parse_milliseconds(std::string_view text) {
    const auto parsed = parse_decimal_u64(text);
    const auto* value = std::get_if<std::uint64_t>(&parsed);
    using Rep = std::chrono::milliseconds::rep;
    // The null test must come first, since the second half reads through the pointer. The limit is
    // checked before the cast because the duration counts in a signed type, and a larger unsigned
    // value would not survive the conversion.
    if (value == nullptr || *value > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<Rep>(*value));
}

// An unset variable gives the fallback, while a set but malformed one is a failure and never falls
// back quietly.
std::variant<TimeThreshold, std::string> threshold_from_env(const Environment& env,
                                                            std::string_view name,
                                                            TimeThreshold fallback) {
    const std::optional<std::string> value = env(name);
    if (!value) return fallback;
    // This view points into `value`, which has to stay alive until the message is built.
    const std::string_view text = *value;
    // Only the first comma splits. "500,2000" gives 500 and 2000; "1,2,3" leaves "2,3" as the
    // second part, which is refused because a comma is not a digit.
    const std::size_t comma = text.find(',');
    const std::optional<std::chrono::milliseconds> warn =
        comma == std::string_view::npos ? std::nullopt : parse_milliseconds(text.substr(0, comma));
    const std::optional<std::chrono::milliseconds> critical =
        comma == std::string_view::npos ? std::nullopt : parse_milliseconds(text.substr(comma + 1));
    if (!warn || !critical) {
        return variable_is(name, text) +
               ", should be WARN_MS,CRITICAL_MS: two durations in milliseconds such as `500,2000`";
    }
    // Equal times are accepted: "500,500" passes.
    if (*warn > *critical) {
        return variable_is(name, text) + ", the warn time must not exceed the critical time";
    }
    return TimeThreshold{*warn, *critical};
}

}  // namespace

bool nocapture_from_env(const Environment& env) {
    return set_and_not_zero(env, env::nocapture);
}

bool shuffle_from_env(const Environment& env) {
    return set_and_not_zero(env, env::shuffle);
}

bool backtrace_from_env(const Environment& env) {
    return set_and_not_zero(env, env::backtrace);
}

bool isolate_from_env(const Environment& env) {
    return set_and_not_zero(env, env::isolate);
}

// There are three outcomes: an empty optional when unset, a filled one for a number, and a text
// for a value that does not parse. A seed of 0 is valid and stays distinct from no seed.
std::variant<std::optional<std::uint64_t>, std::string> shuffle_seed_from_env(
    const Environment& env) {
    const std::optional<std::string> value = env(env::shuffle_seed);
    if (!value) return std::optional<std::uint64_t>();
    const auto parsed = parse_decimal_u64(*value);
    if (const auto* seed = std::get_if<std::uint64_t>(&parsed)) {
        return std::optional<std::uint64_t>(*seed);
    }
    return variable_is(env::shuffle_seed, *value) + ", should be a number";
}

std::variant<TimeThresholds, std::string> time_thresholds_from_env(const Environment& env) {
    TimeThresholds thresholds;
    // Pairs each variable with its default and the member it fills, so one loop serves the three
    // test types.
    const struct {
        std::string_view name;
        TimeThreshold fallback;
        std::optional<TimeThreshold> TimeThresholds::*field;
    } kinds[] = {
        {env::time_unit, default_unit_threshold, &TimeThresholds::unit},
        {env::time_integration, default_integration_threshold, &TimeThresholds::integration},
        {env::time_doctest, default_doc_threshold, &TimeThresholds::doc},
    };
    for (const auto& kind : kinds) {
        auto threshold = threshold_from_env(env, kind.name, kind.fallback);
        // The first bad variable in table order ends the reading, so later ones are not reported.
        if (auto* message = std::get_if<std::string>(&threshold)) return std::move(*message);
        thresholds.*kind.field = std::get<TimeThreshold>(threshold);
    }
    return thresholds;
}

std::variant<std::size_t, std::string> resolve_worker_count(const Options& options,
                                                            const Environment& env,
                                                            std::size_t available_processors) {
    // An explicit option wins before the variable is looked at, so a bad variable does no harm
    // then.
    if (options.test_threads) return *options.test_threads;
    if (const std::optional<std::string> value = env ? env(env::test_threads) : std::nullopt) {
        const auto parsed = parse_decimal_u64(*value);
        const auto* count = std::get_if<std::uint64_t>(&parsed);
        // The upper limit matters where std::size_t is narrower than 64 bits: with 32 bits,
        // 4294967296 would be cut to 0 workers by the cast below.
        if (count == nullptr || *count == 0 || *count > std::numeric_limits<std::size_t>::max()) {
            return variable_is(env::test_threads, *value) + ", should be a positive integer";
        }
        return static_cast<std::size_t>(*count);
    }
    return available_processors == 0 ? std::size_t{1} : available_processors;
}

}  // namespace runner
