#include "value_parsers.hpp"

#include <cstdint>
#include <limits>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/decimal.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace argparse {
namespace {

ValueRefusal refused(debugrepr::NumberProblem problem) {
    return ValueRefusal{Fault::invalid_number, std::string(debugrepr::reason(problem))};
}

std::variant<Value, ValueRefusal> parse_u64(std::string_view word) {
    const auto parsed = debugrepr::parse_unsigned_decimal(word);
    if (const auto* problem = std::get_if<debugrepr::NumberProblem>(&parsed))
        return refused(*problem);
    return Value{std::get<std::uint64_t>(parsed)};
}

// Read as a signed number first, so "-1" is refused by the range rather than the digits.
std::variant<Value, ValueRefusal> parse_u32(std::string_view word) {
    const auto parsed = debugrepr::parse_signed_decimal(word);
    if (const auto* problem = std::get_if<debugrepr::NumberProblem>(&parsed))
        return refused(*problem);
    const std::int64_t value = std::get<std::int64_t>(parsed);
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        return ValueRefusal{Fault::invalid_number,
                            std::to_string(value) + " is not in 0..=4294967295"};
    }
    return Value{static_cast<std::uint32_t>(value)};
}

}  // namespace

std::variant<Value, ValueRefusal> parse_value(ValueKind kind, std::string_view word) {
    switch (kind) {
        case ValueKind::text:
            if (!debugrepr::is_valid_utf8(word)) return ValueRefusal{Fault::invalid_text, {}};
            return Value{word};
        case ValueKind::path:
            if (word.empty()) return ValueRefusal{Fault::missing_value, {}};
            // Any bytes name a path where paths are bytes. Where they are UTF-16, a word converts
            // losslessly when it came from a UTF-16 command line (lone surrogates included); other
            // bytes that are not UTF-8 name no file there.
            if (!debugrepr::path_from_utf8(word)) return ValueRefusal{Fault::invalid_text, {}};
            return Value{PathWord{word}};
        case ValueKind::u64:
            return parse_u64(word);
        case ValueKind::u32:
            return parse_u32(word);
        case ValueKind::flag:
            return Value{true};
    }
    return refused(debugrepr::NumberProblem::invalid_digit);
}

}  // namespace argparse
