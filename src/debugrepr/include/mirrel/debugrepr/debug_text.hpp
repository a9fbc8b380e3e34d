#pragma once

#include <string>
#include <string_view>

// The single-line diagnostic form of a text, shared by the grammar's record rendering and the
// test runner's assertion messages so both quote texts the same way.
namespace debugrepr {

// `text` between double quotes. `"` and `\` get a backslash; line feed, carriage return, tab and
// NUL become \n, \r, \t, \0; any other character that is not printable or that extends the
// preceding character (Unicode Grapheme_Extend) becomes \u{hex}. A byte that is not part of
// valid UTF-8 becomes \xHH, so a path that is not text still renders on one line.
std::string quote(std::string_view text);

// A word from the command line as a message quotes it: whole characters only, each ill-formed
// UTF-8 stretch replaced by U+FFFD, and every character that is not printable escaped as quote()
// escapes it (\n, \u{1b}, ...), so a quoted word can neither break the message's lines nor send
// the terminal a control sequence. Quotes and backslashes stay as typed.
std::string escape_for_message(std::string_view text);

namespace detail {
bool is_valid_utf8_beyond_ascii(std::string_view text);
}

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
// Inline for the common case of plain ASCII, which is checked without decoding.
inline bool is_valid_utf8(std::string_view text) {
    unsigned char any_high_bit = 0;
    for (char c : text) any_high_bit |= static_cast<unsigned char>(c);
    return any_high_bit < 0x80 || detail::is_valid_utf8_beyond_ascii(text);
}

}  // namespace debugrepr
