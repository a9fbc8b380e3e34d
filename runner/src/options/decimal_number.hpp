#pragma once

// Unsigned decimal numbers from option values and environment variables, with the reasons the
// option messages quote: the same rule and the same words as the grammar's number values.
// Never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "mirrel/debugrepr/decimal.hpp"

namespace runner {

namespace number_reason {
inline constexpr std::string_view too_large =
    debugrepr::reason(debugrepr::NumberProblem::too_large);
}  // namespace number_reason

// Digits only, with one optional leading '+'; a '-' sign, a lone '+', white space or any other
// character is an invalid digit, and an invalid digit anywhere outranks an overflow. On failure
// the reason text.
std::variant<std::uint64_t, std::string_view> parse_decimal_u64(std::string_view text);

}  // namespace runner
