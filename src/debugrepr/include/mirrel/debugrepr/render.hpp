#pragma once

// Single-line diagnostic renderings of values, shared by the grammar's record rendering and the
// test runner's failure messages. A type's own `debug_repr(const T&)` (found by argument-dependent
// lookup) wins. Otherwise: texts quoted and escaped (a null C string as null), flags as
// true/false, integers in decimal, characters as 'c', floating point in its shortest exact form,
// enumerations by their value, pointers by address, optionals as None or Some(value), sequences
// as [a, b], maps as {k: v}, sets as {a, b}, pairs and tuples as (a, b), a type with `operator<<`
// as it prints, and any other type as its bytes. A plain struct, which `render` shows as its bytes,
// can be shown field by field instead with `render_fields` (below).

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

// Stands for a field of any type, to count an aggregate's fields by how many it can be
// initialised from. Never called: only asked about.
struct any_field {
    template <class T>
    operator T() const;
};
template <std::size_t>
using field_slot = any_field;

template <class T, std::size_t... I>
constexpr bool initialised_from(std::index_sequence<I...>) {
    return requires {
        T{field_slot<I>{}...};
    };
}

inline constexpr std::size_t most_rendered_fields = 12;

template <class T, std::size_t Count = most_rendered_fields>
constexpr std::size_t field_count() {
    if constexpr (Count == 0) {
        return 0;
    } else if constexpr (initialised_from<T>(std::make_index_sequence<Count>{})) {
        return Count;
    } else {
        return field_count<T, Count - 1>();
    }
}

// References to an aggregate's fields, in order.
template <class T>
auto fields_of(const T& value) {
    constexpr std::size_t count = field_count<T>();
    // clang-format off
    if constexpr (count == 1) { const auto& [a] = value; return std::tie(a); }
    else if constexpr (count == 2) { const auto& [a, b] = value; return std::tie(a, b); }
    else if constexpr (count == 3) { const auto& [a, b, c] = value; return std::tie(a, b, c); }
    else if constexpr (count == 4) { const auto& [a, b, c, d] = value; return std::tie(a, b, c, d); }
    else if constexpr (count == 5) {
        const auto& [a, b, c, d, e] = value; return std::tie(a, b, c, d, e); }
    else if constexpr (count == 6) {
        const auto& [a, b, c, d, e, f] = value; return std::tie(a, b, c, d, e, f); }
    else if constexpr (count == 7) {
        const auto& [a, b, c, d, e, f, g] = value; return std::tie(a, b, c, d, e, f, g); }
    else if constexpr (count == 8) {
        const auto& [a, b, c, d, e, f, g, h] = value; return std::tie(a, b, c, d, e, f, g, h); }
    else if constexpr (count == 9) {
        const auto& [a, b, c, d, e, f, g, h, i] = value;
        return std::tie(a, b, c, d, e, f, g, h, i); }
    else if constexpr (count == 10) {
        const auto& [a, b, c, d, e, f, g, h, i, j] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j); }
    else if constexpr (count == 11) {
        const auto& [a, b, c, d, e, f, g, h, i, j, k] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j, k); }
    else {
        const auto& [a, b, c, d, e, f, g, h, i, j, k, l] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j, k, l); }
    // clang-format on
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

// A plain struct: an aggregate with fields, not an array, that shows itself no other way (no
// `debug_repr`, no `operator<<`, not a range, not tuple-like). `render` shows one as its bytes,
// which tell a reader little; `render_fields` shows its fields. Up to 12 fields are told apart:
// `render_fields` does not compile for a struct of more.
template <class T>
concept plain_struct =
    std::is_aggregate_v<T> && !std::is_array_v<T> && !detail::has_debug_repr<T> &&
    !detail::streamable<T> && !detail::tuple_like<T> && !std::ranges::range<const T> &&
    detail::field_count<T>() > 0;

// A plain struct field by field, in the order they are declared, each as `render` shows it:
//
//     struct Split { std::string_view text; std::size_t words; };
//     render_fields(Split{"a b", 2})  // {"a b", 2}
template <plain_struct T>
std::string render_fields(const T& value) {
    return std::apply(
        [](const auto&... field) {
            std::string out = "{";
            bool first = true;
            ((out += (first ? "" : ", ") + debugrepr::render(field), first = false), ...);
            return out + "}";
        },
        detail::fields_of(value));
}

}  // namespace debugrepr
