#include "debugrepr/debug_text.hpp"

#include <algorithm>
#include <cstdint>

#include "debugrepr/utf8.hpp"
#include "unicode_tables.hpp"

namespace debugrepr {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool in_table(const tables::Range* table, std::size_t count, char32_t c) {
    const tables::Range* end = table + count;
    const tables::Range* range =
        std::upper_bound(table, end, c, [](char32_t value, const tables::Range& r) { return value < r.first; });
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
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto digit = static_cast<unsigned>(c >> shift) & 0xFu;
        if (leading && digit == 0 && shift != 0) continue;
        leading = false;
        out += hex_digits[digit];
    }
    out += '}';
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    walk_utf8(
        text, [&](char32_t, std::string_view piece) { out += piece; },
        [&](std::string_view) { out += "\xEF\xBF\xBD"; });
    return out;
}

bool is_valid_utf8(std::string_view text) {
    bool valid = true;
    walk_utf8(text, [](char32_t, std::string_view) {}, [&](std::string_view) { valid = false; });
    return valid;
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    walk_utf8(
        text,
        [&](char32_t c, std::string_view piece) {
            switch (c) {
                case U'"': out += "\\\""; return;
                case U'\\': out += "\\\\"; return;
                case U'\n': out += "\\n"; return;
                case U'\r': out += "\\r"; return;
                case U'\t': out += "\\t"; return;
                case 0: out += "\\0"; return;
                default: break;
            }
            if (!is_printable(c) || extends_previous(c)) {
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
