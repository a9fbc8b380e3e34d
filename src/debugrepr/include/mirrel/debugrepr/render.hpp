#pragma once

// Single-line diagnostic renderings of values, shared by the grammar's record rendering and the
// test runner's failure messages. A type's own `debug_repr(const T&)` (found by argument-dependent
// lookup) wins. Otherwise: texts quoted and escaped (a null C string as null), flags as
// true/false, integers in decimal, characters as 'c', floating point in its shortest exact form,
// enumerations by their value, pointers by address, optionals as None or Some(value), sequences
// as [a, b], maps as {k: v}, sets as {a, b}, pairs and tuples as (a, b), a type with `operator<<`
// as it prints, and any other type as its bytes.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/text_value.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace debugrepr {

template <class T>
std::string render(const T& value);

namespace detail {

template <class T>
concept has_debug_repr = requires(const T& value) {
    { debug_repr(value) } -> std::convertible_to<std::string>;
};

template <class T>
concept optional_like = requires {
    typename T::value_type;
}
&&std::same_as<T, std::optional<typename T::value_type>>;

template <class T>
concept map_like = std::ranges::range<const T> && requires {
    typename T::key_type;
    typename T::mapped_type;
};

template <class T>
concept set_like = std::ranges::range<const T> && requires {
    typename T::key_type;
} && !map_like<T>;

template <class T>
concept tuple_like = !std::ranges::range<const T> && requires {
    std::tuple_size<T>::value;
};

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
    out << value;
};

template <class Range>
std::string join(const Range& values, const char* open, const char* close) {
    std::string out = open;
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += ", ";
        first = false;
        if constexpr (map_like<Range>) {
            out += debugrepr::render(value.first) + ": " + debugrepr::render(value.second);
        } else {
            out += debugrepr::render(value);
        }
    }
    return out + close;
}

template <class T>
std::string floating(T value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "?";
    std::string text(buffer, end);
    // Written as a floating-point value, so 1.0 does not read as the integer 1.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

inline std::string character(char c) {
    if (c == '\'') return "'\\''";
    const std::string quoted = quote(std::string_view(&c, 1));
    return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

template <class T>
std::string bytes(const T& value) {
    std::string out = "<" + std::to_string(sizeof(T)) + "-byte object";
    const auto* data = reinterpret_cast<const unsigned char*>(std::addressof(value));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", data[i]);
        out += hex;
    }
    return out + ">";
}

}  // namespace detail

template <class T>
std::string render(const T& value) {
    using namespace detail;
    if constexpr (has_debug_repr<T>) {
        return debug_repr(value);
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<T, char>) {
        return character(value);
    } else if constexpr (std::integral<T>) {
        return std::to_string(value);
    } else if constexpr (std::floating_point<T>) {
        return floating(value);
    } else if constexpr (std::is_enum_v<T>) {
        return debugrepr::render(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return "null";
    } else if constexpr (text_like<T>) {
        const std::optional<std::string_view> text = text_of(value);
        return text ? quote(*text) : "null";
    } else if constexpr (std::same_as<T, std::filesystem::path>) {
        return quote(utf8_from_path(value));
    } else if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) return "null";
        // "%p" is written differently by each C library; this reads the same everywhere.
        char address[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
        const auto end = std::to_chars(address + 2, address + sizeof address,
                                       reinterpret_cast<std::uintptr_t>(value), 16)
                             .ptr;
        return std::string(address, end);
    } else if constexpr (std::same_as<T, std::nullopt_t>) {
        return "None";
    } else if constexpr (optional_like<T>) {
        return value ? "Some(" + debugrepr::render(*value) + ")" : "None";
    } else if constexpr (map_like<T> || set_like<T>) {
        return join(value, "{", "}");
    } else if constexpr (std::ranges::range<const T>) {
        return join(value, "[", "]");
    } else if constexpr (tuple_like<T>) {
        return std::apply(
            [](const auto&... elements) {
                std::string out = "(";
                bool first = true;
                ((out += (first ? "" : ", ") + debugrepr::render(elements), first = false), ...);
                return out + ")";
            },
            value);
    } else if constexpr (streamable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return bytes(value);
    }
}

}  // namespace debugrepr
