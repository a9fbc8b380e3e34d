/*
 * Converts text to a 64-bit number in two steps, a check of every character and then from_chars,
 * so that the reason given does not depend on where from_chars stops.
 */
#include "decimal_number.hpp"

#include <algorithm>
#include <charconv>

namespace runner {

std::variant<std::uint64_t, std::string_view> parse_decimal_u64(std::string_view text) {
    if (text.empty()) return number_reason::empty;
    std::string_view digits = text;
    // from_chars accepts no plus sign; a second one fails the digit check.
    if (digits.front() == '+') digits.remove_prefix(1);
    const bool all_digits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.empty() || !all_digits) return number_reason::invalid_digit;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return number_reason::too_large;
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return number_reason::invalid_digit;
    }
    return value;
}

}  // namespace runner
