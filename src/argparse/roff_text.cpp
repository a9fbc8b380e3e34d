#include "roff_text.hpp"

#include <cstdio>

#include "mirrel/debugrepr/utf8.hpp"

namespace argparse::roff {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that may open a word before its first letter: "(--name", "\"-x".
bool opening(char c) {
    return c == '(' || c == '[' || c == '{' || c == '"' || c == '\'' || c == '`';
}

void append_code_point(std::string& out, char32_t c) {
    // groff names a character by its code point in upper-case hexadecimal, at least four digits.
    char name[16];
    std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(c));
    out += name;
}

}  // namespace

std::string escaped(std::string_view text, Hyphens hyphens) {
    std::string out;
    out.reserve(text.size());
    bool word_starts = true;   // the next character opens a word
    bool option_word = false;  // the current word began with a hyphen
    debugrepr::walk_utf8(
        text,
        [&](char32_t c, std::string_view) {
            if (c >= 0x80) {
                append_code_point(out, c);
                word_starts = false;
                return;
            }
            const char ascii = static_cast<char>(c);
            if (blank(ascii) || c < 0x20 || c == 0x7F) {
                out += ' ';
                word_starts = true;
                option_word = false;
                return;
            }
            if (ascii == '-') {
                if (word_starts) option_word = true;
                out += hyphens == Hyphens::minus || option_word ? "\\-" : "-";
            } else if (ascii == '\\') {
                out += "\\e";
            } else {
                out += ascii;
            }
            word_starts = word_starts && opening(ascii);
        },
        [&](std::string_view) {
            // Not U+FFFD: the PostScript fonts groff formats for by default have no such glyph.
            out += '?';
            word_starts = false;
        });
    return out;
}

std::string text_line(std::string_view line) {
    std::string out;
    if (!line.empty() && (line.front() == '.' || line.front() == '\'')) out += "\\&";
    out += line;
    out += '\n';
    return out;
}

std::string argument(std::string_view text) {
    std::string out = "\"";
    for (char c : escaped(text, Hyphens::minus)) {
        if (c == '"') {
            out += "\\(dq";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string request(std::string_view name, std::string_view text) {
    return "." + std::string(name) + " " + argument(text) + "\n";
}

std::string bold(std::string_view escaped_text) {
    return "\\fB" + std::string(escaped_text) + "\\fR";
}

std::string italic(std::string_view escaped_text) {
    return "\\fI" + std::string(escaped_text) + "\\fR";
}

}  // namespace argparse::roff
