/*
 * Checks the runner's JSON and XML escapes by undoing them with decoders kept here, apart from the
 * escaping code. markup_escape_violation runs each escape and tests the output for valid UTF-8,
 * then for well-formed content, then for the round trip, and stops at the first failure. The
 * decoders double as validators: an empty optional means malformed output, and is reported before
 * the decoded text is read. The round trip is compared only for text the format can carry.
 */
#include "markup_escape_property.hpp"

#include <cstdint>
#include <optional>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "report/markup_escape.hpp"

namespace fuzzing {
namespace {

void append_utf8(std::string& out, std::uint32_t c) {
    debugrepr::append_utf8(out, static_cast<char32_t>(c));
}

// Reads the digits in either case, most significant first: "1f" gives 1 * 16 + 15 = 31. Empty
// input or a foreign character gives nothing. The value has room for eight digits; the caller
// passes at most four.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char d : digits) {
        const int nibble = d >= '0' && d <= '9'   ? d - '0'
                           : d >= 'a' && d <= 'f' ? d - 'a' + 10
                           : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
        if (nibble < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(nibble);
    }
    return value;
}

// Decodes the inside of a JSON string (RFC 8259); nothing when it is not one.
std::optional<std::string> json_unescape(std::string_view escaped) {
    std::string out;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        const char c = escaped[at];
        // A raw quote would end the string, and JSON wants control characters escaped. Without the
        // unsigned cast, bytes from 0x80 up would count as controls wherever char is signed.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps on to the escape letter; a backslash that ends the text escapes nothing and is
        // refused.
        if (++at == escaped.size()) return std::nullopt;
        switch (escaped[at]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const auto value = hex_value(escaped.substr(at + 1, 4));
                if (!value || escaped.size() - at - 1 < 4) return std::nullopt;
                append_utf8(out, *value);
                // Stops on the last digit; the loop's own increment moves past it.
                at += 4;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

// The Char range of XML 1.0: it leaves out the control characters below 0x20 other than tab, line
// feed and carriage return, the surrogates, and 0xFFFE and 0xFFFF.
bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The code points of valid UTF-8 text, one by one.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    // The second callback drops whatever it is given, so callers establish that the text is valid
    // UTF-8 before they rely on the visit.
    debugrepr::walk_utf8(
        text, [&](char32_t c, std::string_view) { visit(static_cast<std::uint32_t>(c)); },
        [](std::string_view) {});
}

// Empty text passes. The visit cannot stop the walk, so the answer is gathered over the whole
// text.
bool all_xml_chars(std::string_view valid_utf8) {
    bool all = true;
    for_each_code_point(valid_utf8, [&](std::uint32_t c) { all = all && is_xml_char(c); });
    return all;
}

// Decodes XML character data with the predefined entities and numeric references; nothing when
// a raw markup character, a raw line break or tab, or an unknown reference appears.
std::optional<std::string> xml_unescape(std::string_view escaped) {
    std::string out;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        const char c = escaped[at];
        // An XML parser turns a raw tab or line break in an attribute value into a space, so these
        // have to arrive as references to survive.
        if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t') {
            return std::nullopt;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const std::size_t end = escaped.find(';', at);
        if (end == std::string_view::npos) return std::nullopt;
        // The name lies between '&' and ';': for "&lt;" at 0, `end` is 3 and the two bytes from 1
        // are "lt".
        const std::string_view name = escaped.substr(at + 1, end - at - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.starts_with('#') && name.size() > 1) {
            std::uint32_t value = 0;
            for (const char d : name.substr(1)) {
                // Only decimal references are accepted; the x of a hexadecimal one is refused as
                // no digit. Testing the value before it grows keeps it at or below 1114111 * 10 +
                // 9, far from overflow. A last digit that carries it past 0x10FFFF is caught by
                // is_xml_char below.
                if (d < '0' || d > '9' || value > 0x10FFFF) return std::nullopt;
                value = value * 10 + static_cast<std::uint32_t>(d - '0');
            }
            if (!is_xml_char(value)) return std::nullopt;
            append_utf8(out, value);
        } else {
            return std::nullopt;
        }
        // Lands on the ';', which the loop's increment then passes.
        at = end;
    }
    return out;
}

}  // namespace

std::optional<std::string> markup_escape_violation(std::string_view text) {
    const bool valid = debugrepr::is_valid_utf8(text);
    const std::string shown = debugrepr::quote(text);

    const std::string json = runner::json_escape(text);
    if (!debugrepr::is_valid_utf8(json)) return "JSON escape gives invalid UTF-8 for " + shown;
    const auto json_back = json_unescape(json);
    if (!json_back) return "JSON escape is no JSON string content for " + shown;
    // Invalid input is exempt, as the output has just been required to be valid UTF-8 and cannot
    // stand for the same bytes.
    if (valid && *json_back != text) return "JSON escape loses text for " + shown;

    const std::string xml = runner::xml_escape(text);
    if (!debugrepr::is_valid_utf8(xml)) return "XML escape gives invalid UTF-8 for " + shown;
    if (!all_xml_chars(xml)) return "XML escape keeps a character XML cannot carry for " + shown;
    const auto xml_back = xml_unescape(xml);
    if (!xml_back) return "XML escape leaves raw markup or a bad reference for " + shown;
    // Validity comes first because all_xml_chars relies on it. A text holding U+0001 is valid
    // UTF-8 but has no form in XML 1.0, so getting it back is not asked for.
    if (valid && all_xml_chars(text) && *xml_back != text) {
        return "XML escape loses text for " + shown;
    }
    return std::nullopt;
}

}  // namespace fuzzing
