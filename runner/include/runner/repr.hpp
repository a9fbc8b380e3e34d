#pragma once

// Renderings of values in assertion messages: texts quoted and escaped, optionals as None or
// Some(value), sequences in square brackets. A project teaches the runner its own types by
// providing `debug_repr(const T&)` next to the type (found by argument-dependent lookup) or by
// specialising runner::Repr<T>.

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugrepr/debug_text.hpp"

namespace runner {

template <class T>
struct Repr {
    static std::string render(const T& value)
        requires requires { { debug_repr(value) } -> std::convertible_to<std::string>; }
    {
        return debug_repr(value);
    }
};

template <class T>
std::string repr(const T& value) {
    return Repr<T>::render(value);
}

template <>
struct Repr<bool> {
    static std::string render(bool value) { return value ? "true" : "false"; }
};

template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
struct Repr<T> {
    static std::string render(T value) { return std::to_string(value); }
};

template <>
struct Repr<std::string> {
    static std::string render(const std::string& value) { return debugrepr::quote(value); }
};
template <>
struct Repr<std::string_view> {
    static std::string render(std::string_view value) { return debugrepr::quote(value); }
};
template <>
struct Repr<const char*> {
    static std::string render(const char* value) { return debugrepr::quote(value); }
};
template <std::size_t N>
struct Repr<char[N]> {
    static std::string render(const char (&value)[N]) { return debugrepr::quote(value); }
};
template <>
struct Repr<std::filesystem::path> {
    static std::string render(const std::filesystem::path& value) {
        return debugrepr::quote(value.native());
    }
};

template <>
struct Repr<std::nullopt_t> {
    static std::string render(std::nullopt_t) { return "None"; }
};
template <class T>
struct Repr<std::optional<T>> {
    static std::string render(const std::optional<T>& value) {
        return value ? "Some(" + repr(*value) + ")" : "None";
    }
};

template <class T>
struct Repr<std::vector<T>> {
    static std::string render(const std::vector<T>& values) {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i != 0) out += ", ";
            out += repr(values[i]);
        }
        return out + "]";
    }
};

}  // namespace runner
