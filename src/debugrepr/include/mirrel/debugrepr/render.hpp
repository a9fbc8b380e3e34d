#pragma once

// Single-line diagnostic renderings of values: texts quoted and escaped, flags as true/false,
// integers in decimal, optionals as None or Some(value), sequences in square brackets. A type
// joins in by providing `debug_repr(const T&)` in its own namespace (found by argument-dependent
// lookup).

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace debugrepr {

template <class T>
struct Renderer {
    static std::string render(const T& value) requires requires {
        { debug_repr(value) } -> std::convertible_to<std::string>;
    }
    { return debug_repr(value); }
};

template <class T>
std::string render(const T& value) {
    return Renderer<T>::render(value);
}

template <>
struct Renderer<bool> {
    static std::string render(bool value) { return value ? "true" : "false"; }
};

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) struct Renderer<T> {
    static std::string render(T value) { return std::to_string(value); }
};

template <>
struct Renderer<std::string> {
    static std::string render(const std::string& value) { return quote(value); }
};
template <>
struct Renderer<std::string_view> {
    static std::string render(std::string_view value) { return quote(value); }
};
template <>
struct Renderer<const char*> {
    static std::string render(const char* value) { return quote(value); }
};
template <std::size_t N>
struct Renderer<char[N]> {
    static std::string render(const char (&value)[N]) { return quote(value); }
};
template <>
struct Renderer<std::filesystem::path> {
    static std::string render(const std::filesystem::path& value) {
        return quote(utf8_from_path(value));
    }
};

template <>
struct Renderer<std::nullopt_t> {
    static std::string render(std::nullopt_t) { return "None"; }
};
template <class T>
struct Renderer<std::optional<T>> {
    static std::string render(const std::optional<T>& value) {
        return value ? "Some(" + debugrepr::render(*value) + ")" : "None";
    }
};

template <class T>
struct Renderer<std::vector<T>> {
    static std::string render(const std::vector<T>& values) {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i != 0) out += ", ";
            out += debugrepr::render(values[i]);
        }
        return out + "]";
    }
};

}  // namespace debugrepr
