#pragma once

// Unsigned decimal numbers from option values and environment variables, with the reasons the
// option messages quote. Never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace runner {

namespace number_reason {
inline constexpr std::string_view invalid_digit = "invalid digit found in string";
inline constexpr std::string_view empty = "cannot parse integer from empty string";
inline constexpr std::string_view too_large = "number too large to fit in target type";
}  // namespace number_reason

// Digits only, with one optional leading '+'; a '-' sign, a lone '+', white space or any other
// character is an invalid digit, and an invalid digit anywhere outranks an overflow. On failure
// the reason text.
std::variant<std::uint64_t, std::string_view> parse_decimal_u64(std::string_view text);

}  // namespace runner
