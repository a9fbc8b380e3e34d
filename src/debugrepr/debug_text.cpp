#include "debugrepr/debug_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace debugrepr {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Printable means: not a control, format, surrogate, private-use or unassigned code point and not
// a separator other than the ASCII space.
bool is_printable(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        case U_SPACE_SEPARATOR:
            return c == U' ';
        default:
            return true;
    }
}

void append_code_point_escape(std::string& out, UChar32 c) {
    out += "\\u{";
    bool leading = true;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto digit = static_cast<unsigned>(c >> shift) & 0xFu;
        if (leading && digit == 0 && shift != 0) continue;
        leading = false;
        out += hex_digits[digit];
    }
    out += '}';
}

// Calls on_char(code point, its bytes) for each well-formed character and on_invalid(bytes) for
// each ill-formed sequence, in order.
template <class OnChar, class OnInvalid>
void walk_utf8(std::string_view text, OnChar on_char, OnInvalid on_invalid) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const std::string_view piece =
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (c < 0) {
            on_invalid(piece);
        } else {
            on_char(c, piece);
        }
    }
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    walk_utf8(
        text, [&](UChar32, std::string_view piece) { out += piece; },
        [&](std::string_view) { out += "\xEF\xBF\xBD"; });
    return out;
}

bool is_valid_utf8(std::string_view text) {
    bool valid = true;
    walk_utf8(text, [](UChar32, std::string_view) {}, [&](std::string_view) { valid = false; });
    return valid;
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    walk_utf8(
        text,
        [&](UChar32 c, std::string_view piece) {
            switch (c) {
                case U'"': out += "\\\""; return;
                case U'\\': out += "\\\\"; return;
                case U'\n': out += "\\n"; return;
                case U'\r': out += "\\r"; return;
                case U'\t': out += "\\t"; return;
                case 0: out += "\\0"; return;
                default: break;
            }
            if (!is_printable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
                append_code_point_escape(out, c);
            } else {
                out += piece;
            }
        },
        [&](std::string_view piece) {
            for (char byte : piece) {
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
