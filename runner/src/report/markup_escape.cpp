/*
 * Escapes text for JSON strings and for XML by decoding it into code points, replacing the ones
 * the format reserves and encoding the rest as UTF-8 again. Both functions share the decoding
 * step, so they treat ill-formed input alike.
 */
#include "report/markup_escape.hpp"

#include <cstdint>
#include <cstdio>

#include "mirrel/debugrepr/utf8.hpp"

namespace runner {
namespace {

using debugrepr::append_utf8;

constexpr char32_t replacement_character = 0xFFFD;

// Calls `emit(code_point)` for each character; an ill-formed sequence arrives as U+FFFD.
template <class Emit>
void for_each_code_point(std::string_view text, Emit emit) {
    debugrepr::walk_utf8(
        text, [&](char32_t code_point, std::string_view) { emit(code_point); },
        [&](std::string_view) { emit(replacement_character); });
}

std::string hex_escape(const char* format, char32_t code_point) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(code_point));
    return buffer;
}

// The gaps between the ranges leave out the surrogates, U+FFFE and U+FFFF, besides the control
// characters below 0x20 other than tab, line feed and carriage return.
bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t c) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += hex_escape("\\u%04x", c);
                } else {
                    append_utf8(out, c);
                }
        }
    });
    return out;
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t c) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                // Both kinds of quote are replaced, so the result fits an attribute delimited by
                // either.
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // Kept as references so attribute values keep their line breaks and tabs.
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                if (allowed_in_xml(c)) {
                    append_utf8(out, c);
                } else {
                    out += hex_escape("\\u{%x}", c);
                }
        }
    });
    return out;
}

}  // namespace runner
