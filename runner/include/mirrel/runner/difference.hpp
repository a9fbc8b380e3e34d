#pragma once

// Where two unequal values differ, for the message of a failed equality: a line diff of two
// texts when either has more than one line, and for two sequences too long to compare at a
// glance, the first position where they differ and their lengths. Short values need neither:
// their message stays the two values alone.

#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "mirrel/debugrepr/text_value.hpp"
#include "mirrel/runner/compare.hpp"
#include "mirrel/runner/repr.hpp"

namespace runner::detail {

// The lines of two texts that differ, with the lines around them, each marked "- " (only in
// the left text), "+ " (only in the right) or "  " (in both), after a line that says so. Empty
// when neither text has more than one line.
std::string line_difference(std::string_view left, std::string_view right);

// A rendered sequence this long or longer is hard to compare with another by eye.
inline constexpr std::size_t glanceable_width = 40;

template <class T>
concept sequence = std::ranges::input_range<const T> && !debugrepr::text_like<T>;

// A conjunction of constraints, so that the elements' types are asked for only of sequences.
template <class Left, class Right>
concept comparable_sequences = sequence<Left> && sequence<Right> &&
    comparable<std::ranges::range_value_t<const Left>, std::ranges::range_value_t<const Right>>;

// The first index at which two sequences differ, and their lengths.
template <class Left, class Right>
std::string sequence_difference(const Left& left, const Right& right) {
    auto l = std::ranges::begin(left);
    auto r = std::ranges::begin(right);
    std::size_t index = 0;
    for (; l != std::ranges::end(left) && r != std::ranges::end(right); ++l, ++r, ++index) {
        if (!values_equal(*l, *r)) break;
    }
    std::size_t left_length = index, right_length = index;
    const bool left_ended = l == std::ranges::end(left);
    const bool right_ended = r == std::ranges::end(right);
    std::string out = "\n first difference at index " + std::to_string(index) + ": ";
    out += left_ended ? std::string("left has no element") : "left " + repr(*l);
    out += right_ended ? std::string(", right has none") : ", right " + repr(*r);
    for (; l != std::ranges::end(left); ++l) ++left_length;
    for (; r != std::ranges::end(right); ++r) ++right_length;
    return out + "\n lengths: left " + std::to_string(left_length) + ", right " +
           std::to_string(right_length);
}

// Where two unequal values differ, given as they are shown: the line diff of two texts, the first
// differing index of two long sequences; empty when neither applies.
template <class Left, class Right>
std::string where_they_differ(const Left& left, const Right& right, std::string_view shown_left,
                              std::string_view shown_right) {
    if constexpr (debugrepr::text_like<Left> && debugrepr::text_like<Right>) {
        const std::optional<std::string_view> left_text = debugrepr::text_of(left);
        const std::optional<std::string_view> right_text = debugrepr::text_of(right);
        if (left_text && right_text) return line_difference(*left_text, *right_text);
    } else if constexpr (comparable_sequences<Left, Right>) {
        if (shown_left.size() >= glanceable_width || shown_right.size() >= glanceable_width) {
            return sequence_difference(left, right);
        }
    }
    return {};
}

// "assertion `left == right` failed", both values, and where they differ when that is not
// plain to see.
template <class Left, class Right>
std::string equality_failure(const Left& left, const Right& right) {
    const std::string shown_left = repr(left);
    const std::string shown_right = repr(right);
    return "assertion `left == right` failed\n  left: " + shown_left + "\n right: " + shown_right +
           where_they_differ(left, right, shown_left, shown_right);
}

}  // namespace runner::detail
