#pragma once

// Which values are text, and the text they hold. A `char` pointer is a C string: the text it
// points at, up to its NUL, and no text at all when it is null (which must never be read). A
// `char` array holds the text up to its first NUL or its end, whichever comes first, so an
// array that fills up is still read within its bounds.

#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

namespace debugrepr {

namespace detail {
template <class T>
inline constexpr bool is_char = std::is_same_v<std::remove_cv_t<T>, char>;
}

template <class T>
concept c_string = std::is_pointer_v<T> && detail::is_char<std::remove_pointer_t<T>>;

template <class T>
concept char_array = std::is_bounded_array_v<T> && detail::is_char<std::remove_extent_t<T>>;

// A null pointer constant converts to a view, which cannot hold it: it is no text.
template <class T>
concept converts_to_text =
    std::convertible_to<const T&, std::string_view> && !std::is_null_pointer_v<T>;

// A text of any kind: a C string, a `char` array, or a value that is (or converts to) a view.
template <class T>
concept text_like = c_string<T> || char_array<T> || converts_to_text<T>;

// The text a value holds; nothing for a null C string.
template <text_like T>
std::optional<std::string_view> text_of(const T& value) {
    if constexpr (c_string<T>) {
        if (value == nullptr) return std::nullopt;
        return std::string_view(value);
    } else if constexpr (char_array<T>) {
        const std::string_view whole(value, std::extent_v<T>);
        return whole.substr(0, whole.find('\0'));
    } else {
        return std::string_view(value);
    }
}

}  // namespace debugrepr
