#pragma once

// Decimal numbers typed by a person (option values, environment variables), with the reasons a
// message gives when one is refused. Shared by the grammar's value rules and the test runner's
// options so both accept the same words and explain a refusal in the same words. Never throws.

#include <charconv>
#include <cstdint>
#include <string_view>
#include <variant>

namespace debugrepr {

enum class NumberProblem { empty, invalid_digit, too_large, too_small };

constexpr std::string_view reason(NumberProblem problem) {
    switch (problem) {
        case NumberProblem::empty:
            return "cannot parse integer from empty string";
        case NumberProblem::invalid_digit:
            return "invalid digit found in string";
        case NumberProblem::too_large:
            return "number too large to fit in target type";
        case NumberProblem::too_small:
            return "number too small to fit in target type";
    }
    return "invalid digit found in string";
}

namespace detail {

// The magnitude of `digits`, which must be digits only (an invalid digit anywhere outranks an
// overflow); too_large when it does not fit in 64 bits.
inline std::variant<std::uint64_t, NumberProblem> magnitude(std::string_view digits) {
    if (digits.empty()) return NumberProblem::invalid_digit;
    for (char c : digits) {
        if (c < '0' || c > '9') return NumberProblem::invalid_digit;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return NumberProblem::too_large;
    if (error != std::errc() || end != digits.data() + digits.size())
        return NumberProblem::invalid_digit;
    return value;
}

}  // namespace detail

// Digits with one optional leading '+', 0 to 18446744073709551615. A '-' sign, a lone '+', white
// space or any other character is an invalid digit.
inline std::variant<std::uint64_t, NumberProblem> parse_unsigned_decimal(std::string_view text) {
    if (text.empty()) return NumberProblem::empty;
    if (text.front() == '+') text.remove_prefix(1);
    return detail::magnitude(text);
}

// Digits with one optional leading '+' or '-', within the range of a signed 64-bit number.
inline std::variant<std::int64_t, NumberProblem> parse_signed_decimal(std::string_view text) {
    if (text.empty()) return NumberProblem::empty;
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') text.remove_prefix(1);
    const auto parsed = detail::magnitude(text);
    if (const auto* problem = std::get_if<NumberProblem>(&parsed)) {
        if (*problem == NumberProblem::too_large && negative) return NumberProblem::too_small;
        return *problem;
    }
    const std::uint64_t value = std::get<std::uint64_t>(parsed);
    constexpr std::uint64_t largest = INT64_MAX;
    if (!negative) {
        if (value > largest) return NumberProblem::too_large;
        return static_cast<std::int64_t>(value);
    }
    if (value > largest + 1) return NumberProblem::too_small;
    return value == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(value);
}

}  // namespace debugrepr
