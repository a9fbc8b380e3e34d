#pragma once

// What the value checks share: which two values compare, how each side is compared, and the
// message a failed comparison carries. A new comparing check is built from `values_equal` or
// `less` (or a comparison of `operand`s) and, when it fails, `comparison_failure`.

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "mirrel/debugrepr/text_value.hpp"
#include "mirrel/runner/repr.hpp"

namespace runner::detail {

// A C string (a `char` pointer or array) is text, as its writer means it: compared with another
// text it compares by what it says, never by its address, and a null one is no text at all
// (equal only to another null, and never read).
template <class T>
concept c_text = debugrepr::c_string<T> || debugrepr::char_array<T>;

template <class Left, class Right>
concept both_text = debugrepr::text_like<Left> && debugrepr::text_like<Right>;

template <class Left, class Right>
concept either_c_text = c_text<Left> || c_text<Right>;

template <class Left, class Right>
concept compared_as_text = both_text<Left, Right> && either_c_text<Left, Right>;

template <class Left, class Right>
concept equality_comparable = requires(const Left& left, const Right& right) {
    { left == right } -> std::convertible_to<bool>;
};

template <class Left, class Right>
concept comparable = compared_as_text<Left, Right> || equality_comparable<Left, Right>;

// The integers std::cmp_equal takes: no flags, no character types.
template <class T>
concept plain_integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                        !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// One side of a comparison as the checks compare it: as its text (nothing for a null C string)
// when the two sides are compared as texts, otherwise as it is. Neither copies.
template <class Own, class Other>
decltype(auto) operand(const Own& value) {
    if constexpr (compared_as_text<Own, Other>) {
        return debugrepr::text_of(value);
    } else {
        return (value);
    }
}

// Integers of different signedness compare by value (-1 is not equal to 4294967295u).
template <class Left, class Right>
bool values_equal(const Left& left, const Right& right) {
    if constexpr (plain_integer<Left> && plain_integer<Right>) {
        return std::cmp_equal(left, right);
    } else {
        return operand<Left, Right>(left) == operand<Right, Left>(right);
    }
}

template <class Left, class Right>
concept less_comparable = requires(const Left& left, const Right& right) {
    { left < right } -> std::convertible_to<bool>;
};

template <class Left, class Right>
concept ordered = compared_as_text<Left, Right> || less_comparable<Left, Right>;

// Integers of different signedness compare by value (-1 is less than 0u); texts in the order of
// their bytes, a null C string before any text.
template <class Left, class Right>
bool less(const Left& left, const Right& right) {
    if constexpr (plain_integer<Left> && plain_integer<Right>) {
        return std::cmp_less(left, right);
    } else {
        return static_cast<bool>(operand<Left, Right>(left) < operand<Right, Left>(right));
    }
}

// "assertion `left OP right` failed", then both sides rendered by repr.
template <class Left, class Right>
std::string comparison_failure(const char* relation, const Left& left, const Right& right) {
    return std::string("assertion `left ") + relation + " right` failed\n  left: " + repr(left) +
           "\n right: " + repr(right);
}

}  // namespace runner::detail
