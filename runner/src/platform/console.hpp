#pragma once

// The console the reports are written to: whether standard output is a terminal, and how colour
// reaches a console that no terminal description covers.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace runner {

// Whether standard output is a terminal a person reads. `msys_console`: the environment says the
// program was started from an MSYS2 or Cygwin terminal (which Windows sees as a pipe).
bool stdout_is_terminal(bool msys_console);

// The colour sequences of ECMA-48, which an MSYS terminal understands and which a console writer
// turns into text attributes.
namespace ecma48 {
inline constexpr std::string_view green = "\x1b[32m";
inline constexpr std::string_view red = "\x1b[31m";
inline constexpr std::string_view yellow = "\x1b[33m";
inline constexpr std::string_view reset = "\x1b[0m";
}  // namespace ecma48

// How standard output takes colour when no terminal description names its terminal.
enum class ConsoleColours {
    none,             // not at all
    ecma48,           // as the ECMA-48 sequences (an MSYS terminal)
    text_attributes,  // as the console's text attributes, through a console colour writer
};
ConsoleColours stdout_console_colours(bool msys_console);

// Writes a report to a console whose colours are text attributes rather than sequences: the
// ECMA-48 colour sequences become attribute changes, and the console's own attributes come back
// after each coloured span and when the writer goes away.
class ConsoleColourWriter {
  public:
    virtual ~ConsoleColourWriter() = default;
    // Returns how many bytes of `text` were written.
    virtual std::size_t write(std::FILE* file, const char* text, std::size_t size) = 0;
};

// The writer for `file` when it is a console that takes text attributes; nothing otherwise.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE* file);

}  // namespace runner
