#include "value_parsers.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "debugrepr/debug_text.hpp"

namespace argparse {
namespace {

constexpr std::string_view empty_reason = "cannot parse integer from empty string";
constexpr std::string_view digit_reason = "invalid digit found in string";
constexpr std::string_view too_large_reason = "number too large to fit in target type";
constexpr std::string_view too_small_reason = "number too small to fit in target type";

bool all_digits(std::string_view digits) {
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

ValueRefusal refused(std::string_view reason) {
    return ValueRefusal{ErrorKind::value_error, std::string(reason)};
}

std::variant<Value, ValueRefusal> parse_u64(std::string_view word) {
    if (word.empty()) return refused(empty_reason);
    std::string_view digits = word.front() == '+' ? word.substr(1) : word;
    if (digits.empty() || !all_digits(digits)) return refused(digit_reason);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) return refused(too_large_reason);
    if (ec != std::errc() || end != digits.data() + digits.size()) return refused(digit_reason);
    return Value{value};
}

// Read as a signed number first, so "-1" is refused by the range rather than the digits.
std::variant<Value, ValueRefusal> parse_u32(std::string_view word) {
    if (word.empty()) return refused(empty_reason);
    const bool negative = word.front() == '-';
    std::string_view digits = (word.front() == '+' || negative) ? word.substr(1) : word;
    if (digits.empty() || !all_digits(digits)) return refused(digit_reason);
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    constexpr auto max_magnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (ec == std::errc::result_out_of_range || magnitude > max_magnitude + (negative ? 1 : 0)) {
        return refused(negative ? too_small_reason : too_large_reason);
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) return refused(digit_reason);
    if (negative && magnitude != 0) {
        return refused((magnitude == max_magnitude + 1 ? std::string("-9223372036854775808")
                                                       : "-" + std::to_string(magnitude)) +
                       " is not in 0..=4294967295");
    }
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) {
        return refused(std::to_string(magnitude) + " is not in 0..=4294967295");
    }
    return Value{static_cast<std::uint32_t>(magnitude)};
}

}  // namespace

std::variant<Value, ValueRefusal> parse_value(ValueKind kind, std::string_view word) {
    switch (kind) {
        case ValueKind::text:
            if (!debugrepr::is_valid_utf8(word)) {
                return ValueRefusal{ErrorKind::invalid_text, "invalid UTF-8 was detected"};
            }
            return Value{std::string(word)};
        case ValueKind::path:
            if (word.empty()) {
                return ValueRefusal{ErrorKind::invalid_value, "a path must not be empty"};
            }
            return Value{std::filesystem::path(std::string(word))};
        case ValueKind::u64:
            return parse_u64(word);
        case ValueKind::u32:
            return parse_u32(word);
        case ValueKind::flag:
            return Value{true};
    }
    return refused(digit_reason);
}

}  // namespace argparse
