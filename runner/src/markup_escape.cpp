/*
 * Escapes text for JSON strings and for XML. Both functions decode the UTF-8 input one code point
 * at a time, replace the characters their format reserves, and encode the rest again, so the
 * result is well-formed UTF-8 even when the input, such as a test's raw output, is not.
 */
#include "markup_escape.hpp"

#include <cstdint>
#include <cstdio>

#include <unicode/utf8.h>

namespace runner {
namespace {

constexpr UChar32 replacement_character = 0xFFFD;

void append_utf8(std::string& out, UChar32 code_point) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    // U8_APPEND sets the flag instead of writing when a code point cannot be encoded; nothing is
    // appended then.
    U8_APPEND(bytes, length, U8_MAX_LENGTH, code_point, failed);
    if (!failed) out.append(bytes, static_cast<std::size_t>(length));
}

// Calls `emit(code_point)` for each character; an ill-formed sequence arrives as U+FFFD.
template <class Emit>
void for_each_code_point(std::string_view text, Emit emit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 code_point = 0;
        // U8_NEXT moves `at` past what it read, ill-formed bytes included, so the loop ends. It
        // reports an ill-formed sequence as a negative value.
        U8_NEXT(bytes, at, length, code_point);
        emit(code_point < 0 ? replacement_character : code_point);
    }
}

std::string hex_escape(const char* format, UChar32 code_point) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(code_point));
    return buffer;
}

// The characters XML 1.0 lets a document contain: most control characters, the surrogates, U+FFFE
// and U+FFFF are not among them.
bool allowed_in_xml(UChar32 c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](UChar32 c) {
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

// Both quote marks are escaped too, so the result fits element text and attribute values in either
// kind of quotes.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](UChar32 c) {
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
