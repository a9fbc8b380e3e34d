#pragma once

// Strict UTF-8 decoding (the well-formed sequences of the Unicode standard, table 3-7): overlong
// forms, surrogates and values above U+10FFFF are ill-formed. An ill-formed stretch is reported as
// its maximal subpart, as the standard recommends, so one bad byte never swallows a good one.

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace debugrepr
