/*
 * Fills one settings object from the environment by walking the variable table. Each row's reading
 * picks a parser, and the row's member pointer says where the result goes. A value that cannot be
 * used is stored in its field as a problem, so reading carries on with the other rows and the
 * caller decides when a problem matters. The problem becomes a message only when it is described.
 * Compile-time checks tie the order and field types of the table to the code that relies on them.
 */
#include "options/environment_table.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"

namespace runner {
namespace {

// The field type each reading fills, by its position in VariableField.
constexpr std::size_t field_kind(Reading reading) {
    switch (reading) {
        case Reading::on_unless_zero:
        case Reading::presence:
            return 0;
        case Reading::text:
            return 1;
        case Reading::number:
        case Reading::positive_count:
            return 2;
        case Reading::time_threshold:
            return 3;
        case Reading::seconds:
            return 4;
    }
    // Reached only for a value outside the enumeration, as the switch covers each reading.
    return 0;
}

// Checks at compile time what other code takes for granted. variable_entry() indexes the table by
// identifier, so a row out of place would return another variable's entry. fill() takes the member
// pointer by position, so a field of the wrong type would throw std::bad_variant_access at run
// time.
constexpr bool rows_are_consistent() {
    for (std::size_t i = 0; i < environment_table.size(); ++i) {
        const VariableEntry& row = environment_table[i];
        if (static_cast<std::size_t>(row.id) != i) return false;
        if (row.field.index() != field_kind(row.reading)) return false;
        // The two sides must be equal: an internal row has an empty help line, and any other row
        // has a non-empty one.
        if ((row.audience == Audience::internal) != row.help.empty()) return false;
    }
    return true;
}
static_assert(rows_are_consistent(),
              "the environment table lists the variables in Variable order, each row's field fits "
              "its reading, and every variable but the internal ones has a help line");

using Problem = VariableProblem::Kind;

// The parser's reason is left out when the text was a proper number that only failed a later
// check.
Unexpected<VariableProblem> refused(const VariableEntry& row, Problem kind,
                                    const std::string& value,
                                    std::optional<NumberProblem> number = std::nullopt) {
    return unexpected(VariableProblem{kind, row.id, value, number});
}

Expected<std::uint64_t, VariableProblem> read_number(const VariableEntry& row,
                                                     const std::string& value) {
    const auto number = parse_decimal_u64(value);
    if (!number) return refused(row, Problem::not_a_number, value, number.reason());
    return *number;
}

Expected<std::uint64_t, VariableProblem> read_count(const VariableEntry& row,
                                                    const std::string& value) {
    const auto number = parse_decimal_u64(value);
    if (!number) {
        // Text that does not parse keeps the parser's reason; 0 or a number too large for
        // std::size_t is refused below without one.
        return refused(row, Problem::not_a_positive_count, value, number.reason());
    }
    if (*number == 0 || *number > std::numeric_limits<std::size_t>::max()) {
        return refused(row, Problem::not_a_positive_count, value);
    }
    return *number;
}

std::optional<std::chrono::milliseconds> milliseconds(std::string_view text) {
    const auto parsed = parse_decimal_u64(text);
    using Rep = std::chrono::milliseconds::rep;
    // Tests for failure before reading the number, then for the signed limit before the cast, so
    // the count cannot turn negative.
    if (!parsed || *parsed > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<Rep>(*parsed));
}

Expected<TimeThreshold, VariableProblem> read_threshold(const VariableEntry& row,
                                                        const std::string& value) {
    const std::string_view text = value;
    const std::size_t comma = text.find(',');
    const auto warn =
        comma == std::string_view::npos ? std::nullopt : milliseconds(text.substr(0, comma));
    const auto critical =
        comma == std::string_view::npos ? std::nullopt : milliseconds(text.substr(comma + 1));
    // A missing comma leaves both parts empty, so it ends here together with a part that is no
    // number. Comparing the two is valid only after this check.
    if (!warn || !critical) return refused(row, Problem::not_a_time_threshold, value);
    if (*warn > *critical) return refused(row, Problem::warn_after_critical, value);
    return TimeThreshold{*warn, *critical};
}

// Digits with at most one '.' among them ("30", "0.5", ".5", "5."); digits past nanoseconds are
// dropped. Empty when the text is no such number or lies outside (0, longest_duration].
std::optional<std::chrono::nanoseconds> seconds(std::string_view text) {
    constexpr std::int64_t per_second = 1'000'000'000;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    // Place value of the last fraction digit read, in nanoseconds. For "0.25" it goes to
    // 100,000,000 and then 10,000,000, adding 200,000,000 and 50,000,000.
    std::int64_t scale = per_second;
    bool point = false;
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // A second '.' also ends here, since the branch above takes only the first.
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        const int digit = c - '0';
        if (!point) {
            whole = whole * 10 + digit;
            // Checking after each digit keeps the running value small enough that neither the next
            // step nor the later multiplication by a billion can overflow, however long the text
            // is.
            if (whole > longest_duration.count()) return std::nullopt;
        } else if (scale > 1) {
            scale /= 10;
            fraction += digit * scale;
        }
    }
    const std::chrono::nanoseconds value(whole * per_second + fraction);
    // The upper limit is tested again because a fraction can pass it: "1000000000.5" gets through
    // the loop and fails here. "0.0000000001" has lost its only non-zero digit by now and is
    // refused as zero.
    if (!digits || value <= std::chrono::nanoseconds::zero() || value > longest_duration) {
        return std::nullopt;
    }
    return value;
}

Expected<std::chrono::nanoseconds, VariableProblem> read_seconds(const VariableEntry& row,
                                                                 const std::string& value) {
    if (const auto parsed = seconds(value)) return *parsed;
    return refused(row, Problem::not_a_duration, value);
}

// Runs only for a variable that is set. The positions given to std::get must agree with
// field_kind(), which the compile-time check compares with the table.
void fill(EnvironmentSettings& settings, const VariableEntry& row, const std::string& value) {
    switch (row.reading) {
        case Reading::on_unless_zero:
            settings.*std::get<0>(row.field) = value != "0";
            return;
        case Reading::presence:
            settings.*std::get<0>(row.field) = true;
            return;
        case Reading::text:
            settings.*std::get<1>(row.field) = value;
            return;
        case Reading::number:
            // Success and failure are both stored, so a filled field means the variable was set,
            // not that its value is usable.
            settings.*std::get<2>(row.field) = read_number(row, value);
            return;
        case Reading::positive_count:
            settings.*std::get<2>(row.field) = read_count(row, value);
            return;
        case Reading::time_threshold:
            settings.*std::get<3>(row.field) = read_threshold(row, value);
            return;
        case Reading::seconds:
            settings.*std::get<4>(row.field) = read_seconds(row, value);
            return;
    }
}

}  // namespace

EnvironmentSettings read_environment(const Environment& env) {
    EnvironmentSettings settings;
    // An empty reader is an empty environment.
    if (!env) return settings;
    for (const VariableEntry& row : environment_table) {
        // An unset variable leaves its field at the default: false for a switch, absent for the
        // rest.
        if (const std::optional<std::string> value = env(row.name)) fill(settings, row, *value);
    }
    return settings;
}

// Builds the text from the kind, the name and the escaped value; the parser's reason in `number`
// is not part of it.
std::string describe(const VariableProblem& problem) {
    std::string text(variable_name(problem.variable));
    text += " is `";
    text += debugrepr::escape_for_message(problem.value);
    text += "`";
    switch (problem.kind) {
        case Problem::not_a_number:
            return text + ", should be a number";
        case Problem::not_a_positive_count:
            return text + ", should be a positive integer";
        case Problem::not_a_time_threshold:
            return text +
                   ", should be WARN_MS,CRITICAL_MS: two durations in milliseconds such as "
                   "`500,2000`";
        case Problem::warn_after_critical:
            return text + ", the warn time must not exceed the critical time";
        case Problem::not_a_duration:
            return text + ", should be a number of seconds above 0 and at most " +
                   std::to_string(longest_duration.count()) + ", such as `30` or `0.5`";
    }
    return text;
}

}  // namespace runner
