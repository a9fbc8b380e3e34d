/*
 * Writes text for diagnostics with control and non-printable characters escaped, walking it as
 * UTF-8. escape_for_message leaves quotes and backslashes alone and puts U+FFFD in place of
 * invalid input. quote adds surrounding double quotes, escapes those two characters and grapheme
 * extenders, and keeps invalid bytes visible as hex. Both rely on append_control_escape, so they
 * treat newlines and non-printables alike.
 */
#include "mirrel/debugrepr/debug_text.hpp"

#include <algorithm>
#include <cstdint>

#include "mirrel/debugrepr/utf8.hpp"
#include "unicode_tables.hpp"

namespace debugrepr {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Needs ranges sorted by `first` and not overlapping. The search finds the first range that starts
// after c, so the one before it is the sole candidate. With ranges 10-20 and 30-40, 15 is found,
// 25 fails against 20, and 5 stops at the table start, where there is no earlier range to read.
bool in_table(const tables::Range* table, std::size_t count, char32_t c) {
    const tables::Range* end = table + count;
    const tables::Range* range = std::upper_bound(
        table, end, c, [](char32_t value, const tables::Range& r) { return value < r.first; });
    return range != table && c <= (range - 1)->last;
}

bool is_printable(char32_t c) {
    return !in_table(tables::non_printable, tables::non_printable_count, c);
}

bool extends_previous(char32_t c) {
    return in_table(tables::grapheme_extend, tables::grapheme_extend_count, c);
}

void append_code_point_escape(std::string& out, char32_t c) {
    out += "\\u{";
    bool leading = true;
    // Six hex digits, from bit 20 down, cover code points up to 10FFFF.
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto digit = static_cast<unsigned>(c >> shift) & 0xFu;
        if (leading && digit == 0 && shift != 0) continue;
        leading = false;
        out += hex_digits[digit];
    }
    out += '}';
}

// The escape of a character that quote() and escape_for_message() both write in escaped form,
// or false when the character is printable and stands as it is.
bool append_control_escape(std::string& out, char32_t c) {
    switch (c) {
        case U'\n':
            out += "\\n";
            return true;
        case U'\r':
            out += "\\r";
            return true;
        case U'\t':
            out += "\\t";
            return true;
        case 0:
            out += "\\0";
            return true;
        default:
            break;
    }
    if (is_printable(c)) return false;
    append_code_point_escape(out, c);
    return true;
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

std::string escape_for_message(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    walk_utf8(
        text,
        [&](char32_t c, std::string_view piece) {
            if (!append_control_escape(out, c)) out += piece;
        },
        [&](std::string_view) { out += replacement_character; });
    return out;
}

bool detail::is_valid_utf8_beyond_ascii(std::string_view text) {
    // Falls to false at an invalid piece and is not set back; the walk still runs to the end.
    // Empty text counts as valid.
    bool valid = true;
    walk_utf8(
        text, [](char32_t, std::string_view) {}, [&](std::string_view) { valid = false; });
    return valid;
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    walk_utf8(
        text,
        [&](char32_t c, std::string_view piece) {
            // Tested before the shared escapes because both characters are printable ASCII and
            // would otherwise pass unescaped, making the end of the quoted text ambiguous.
            if (c == U'"' || c == U'\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (!append_control_escape(out, c)) {
                // A printable extender would merge on screen with the character before it, even
                // the opening quote, so it is written as a code point.
                if (extends_previous(c)) {
                    append_code_point_escape(out, c);
                } else {
                    out += piece;
                }
            }
        },
        [&](std::string_view piece) {
            for (char byte : piece) {
                // char may be signed; going through an unsigned byte keeps the digit index within
                // 0 to 15. The byte 0xC3 becomes \xc3.
                const auto value = static_cast<std::uint8_t>(byte);
                out += "\\x";
                out += hex_digits[value >> 4];
                out += hex_digits[value & 0xF];
            }
        });
    out += '"';
    return out;
}

}  // namespace debugrepr
