#pragma once

// Strict UTF-8 decoding (the well-formed sequences of the Unicode standard, table 3-7): overlong
// forms, surrogates and values above U+10FFFF are ill-formed. An ill-formed stretch is reported as
// its maximal subpart, as the standard recommends, so one bad byte never swallows a good one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace debugrepr {

// The first character of `text`: its code point and its length in bytes, or, when `text` begins
// with an ill-formed stretch, that stretch's length and `valid` false. Never longer than `text`;
// the length is at least 1 unless `text` is empty.
struct Utf8Char {
    char32_t value = 0;
    std::size_t size = 0;
    bool valid = false;
};

constexpr Utf8Char first_utf8_char(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return {static_cast<char32_t>(lead), 1, true};
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    while (length != 0 && taken < length && taken < text.size()) {
        const auto next = static_cast<std::uint8_t>(text[taken]);
        const bool fits =
            taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!fits) break;
        value = (value << 6) | (next & 0x3Fu);
        ++taken;
    }
    if (length != 0 && taken == length) return {value, taken, true};
    return {0, taken, false};
}

// Where the character (or ill-formed stretch) that holds byte `position` of `text` begins, so a
// cut at the result never splits a character. Positions at or past the end give the size.
constexpr std::size_t char_boundary_at_or_before(std::string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t next = start + first_utf8_char(text.substr(start)).size;
        if (next > position) return start;
        start = next;
    }
    return text.size();
}

// How many characters `text` holds, an ill-formed stretch counting as one.
constexpr std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (; !text.empty(); ++count) text.remove_prefix(first_utf8_char(text).size);
    return count;
}

// Calls on_char(code point, its bytes) for each well-formed character and on_invalid(bytes) for
// each ill-formed stretch, in order.
template <class OnChar, class OnInvalid>
void walk_utf8(std::string_view text, OnChar&& on_char, OnInvalid&& on_invalid) {
    while (!text.empty()) {
        const Utf8Char c = first_utf8_char(text);
        if (c.valid) {
            on_char(c.value, text.substr(0, c.size));
        } else {
            on_invalid(text.substr(0, c.size));
        }
        text.remove_prefix(c.size);
    }
}

// Appends the UTF-8 encoding of a Unicode scalar value.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 text (Windows' command line and file names) as UTF-8. A lone surrogate is kept as the
// three-byte form of its value, which no UTF-8 decoder accepts: text that was not valid UTF-16
// stays recognisably invalid instead of being silently repaired.
template <class Unit>
std::string utf8_from_utf16(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, unit);
    }
    return out;
}

// The reverse of utf8_from_utf16: UTF-8 where a surrogate may stand alone in its three-byte form.
// Nothing for any other ill-formed byte, which UTF-16 cannot carry.
inline std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
    const auto encoded_surrogate = [&](std::size_t at) {
        return at + 2 < text.size() && static_cast<std::uint8_t>(text[at]) == 0xED &&
               static_cast<std::uint8_t>(text[at + 1]) >= 0xA0 &&
               static_cast<std::uint8_t>(text[at + 1]) <= 0xBF &&
               (static_cast<std::uint8_t>(text[at + 2]) & 0xC0) == 0x80;
    };
    std::u16string out;
    bool valid = true;
    std::size_t i = 0;
    while (i < text.size() && valid) {
        std::size_t end = i;
        while (end < text.size() && !encoded_surrogate(end)) ++end;
        walk_utf8(
            text.substr(i, end - i),
            [&](char32_t c, std::string_view) {
                if (c < 0x10000) {
                    out += static_cast<char16_t>(c);
                } else {
                    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
            },
            [&](std::string_view) { valid = false; });
        if (end < text.size()) {
            out += static_cast<char16_t>(0xD000 |
                                         ((static_cast<std::uint8_t>(text[end + 1]) & 0x3F) << 6) |
                                         (static_cast<std::uint8_t>(text[end + 2]) & 0x3F));
            end += 3;
        }
        i = end;
    }
    if (!valid) return std::nullopt;
    return out;
}

// Paths are bytes on POSIX systems and UTF-16 on Windows; these convert between a path and the
// UTF-8 text that names it, losslessly both ways. Nothing when the text cannot name a path here.
// (Templates only so that the branch for the other kind of system is never compiled.)
template <class Path = std::filesystem::path>
std::optional<Path> path_from_utf8(std::string_view text) {
    using Unit = typename Path::value_type;
    if constexpr (sizeof(Unit) == 1) {
        return Path(std::string(text));
    } else {
        const std::optional<std::u16string> wide = utf16_from_utf8(text);
        if (!wide) return std::nullopt;
        return Path(std::basic_string<Unit>(wide->begin(), wide->end()));
    }
}

template <class Path = std::filesystem::path>
std::string utf8_from_path(const std::type_identity_t<Path>& path) {
    using Unit = typename Path::value_type;
    if constexpr (sizeof(Unit) == 1) {
        return path.native();
    } else {
        return utf8_from_utf16(std::basic_string_view<Unit>(path.native()));
    }
}

}  // namespace debugrepr
