#pragma once

// Unsigned decimal numbers from option values and environment variables: the same rule as the
// grammar's number values. A refusal keeps its reason, which a message quotes in the grammar's
// words (debugrepr::reason). Never throws.

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/expected.hpp"
#include "mirrel/debugrepr/decimal.hpp"

namespace runner {

using NumberProblem = debugrepr::NumberProblem;

// Digits only, with one optional leading '+'; a '-' sign, a lone '+', white space or any other
// character is an invalid digit, and an invalid digit anywhere outranks an overflow.
inline Expected<std::uint64_t, NumberProblem> parse_decimal_u64(std::string_view text) {
    const auto parsed = debugrepr::parse_unsigned_decimal(text);
    if (const auto* problem = std::get_if<NumberProblem>(&parsed)) return unexpected(*problem);
    return std::get<std::uint64_t>(parsed);
}

}  // namespace runner
