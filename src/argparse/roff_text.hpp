#pragma once

// Text made safe for roff, the language of manual pages: whatever a declaration holds reaches the
// reader as written, and nothing in it is read as a request or an escape.

#include <string>
#include <string_view>

namespace argparse::roff {

// How a hyphen-minus is written. A reader copies option names and command words from the page,
// so there each one must stay the ASCII character (\-); in prose a hyphen joining two words may
// be typeset as a hyphen.
enum class Hyphens {
    minus,       // every one: names, value names, usage lines
    in_options,  // only in words that begin with one, such as "--name" or "-x" inside a sentence
};

// `text` as the body of a text line or of a quoted macro argument: a backslash as \e, characters
// beyond ASCII as \[uXXXX] (ill-formed UTF-8 as '?'), control characters as blanks, hyphens
// as `hyphens` says. A line break is a blank: lines are laid out by the callers.
std::string escaped(std::string_view text, Hyphens hyphens);

// `line` (already escaped) as a text line: one that would begin with a control character ('.'
// or '\'') is guarded with \& so that it stays text. Ends with a line break.
std::string text_line(std::string_view line);

// `text` as one argument of a request: escaped (hyphens as minus) and quoted, a double quote in
// it written as \(dq.
std::string argument(std::string_view text);

// A request with one argument, `.NAME "ARGUMENT"`, and a line break.
std::string request(std::string_view name, std::string_view text);

// Font changes around escaped text.
std::string bold(std::string_view escaped_text);
std::string italic(std::string_view escaped_text);

}  // namespace argparse::roff
