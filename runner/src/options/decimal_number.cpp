/*
 * Turns the result of the shared decimal parser into either the number or a text saying why it was
 * refused.
 */
#include "options/decimal_number.hpp"

#include "mirrel/debugrepr/decimal.hpp"

namespace runner {

std::variant<std::uint64_t, std::string_view> parse_decimal_u64(std::string_view text) {
    const auto parsed = debugrepr::parse_unsigned_decimal(text);
    if (const auto* problem = std::get_if<debugrepr::NumberProblem>(&parsed)) {
        return debugrepr::reason(*problem);
    }
    return std::get<std::uint64_t>(parsed);
}

}  // namespace runner
