#pragma once

// Strict UTF-8 decoding (the well-formed sequences of the Unicode standard, table 3-7): overlong
// forms, surrogates and values above U+10FFFF are ill-formed. An ill-formed stretch is reported as
// its maximal subpart, as the standard recommends, so one bad byte never swallows a good one.

#include <cstdint>
#include <string>
#include <string_view>

namespace debugrepr {

// Calls on_char(code point, its bytes) for each well-formed character and on_invalid(bytes) for
// each ill-formed stretch, in order.
template <class OnChar, class OnInvalid>
void walk_utf8(std::string_view text, OnChar&& on_char, OnInvalid&& on_invalid) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            on_char(static_cast<char32_t>(lead), text.substr(i, 1));
            ++i;
            continue;
        }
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
        while (length != 0 && taken < length && i + taken < text.size()) {
            const auto next = static_cast<std::uint8_t>(text[i + taken]);
            const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
            if (!fits) break;
            value = (value << 6) | (next & 0x3Fu);
            ++taken;
        }
        if (length != 0 && taken == length) {
            on_char(value, text.substr(i, taken));
        } else {
            on_invalid(text.substr(i, taken));
        }
        i += taken;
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
