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

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, for showing a word in a message.
std::string lossy_utf8(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace debugrepr
