#pragma once

// The console the reports are written to: how standard streams are set up, whether standard
// output is a terminal, and how colour reaches it. Palette::for_terminal is defined beside these,
// per platform.

#include <cstddef>
#include <cstdio>
#include <memory>

#include "report/palette.hpp"
#include "options/options.hpp"

namespace runner {

// Readies standard output and standard error for reports: a closed pipe must surface as a
// failed write, and bytes go out as written, with no line-end translation.
void prepare_standard_streams();

// Whether standard output is a terminal a person reads.
bool stdout_is_terminal(const Environment& env);

// Writes a report to a console whose colours are text attributes rather than sequences: the
// palette's colour sequences become attribute changes, and the console's own attributes come
// back after each coloured span and when the writer goes away.
class ConsoleColourWriter {
  public:
    virtual ~ConsoleColourWriter() = default;
    // Returns how many bytes of `text` were written.
    virtual std::size_t write(std::FILE* file, const char* text, std::size_t size) = 0;
};

// The writer for `file` when `palette` colours through console attributes; nothing otherwise.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE* file, const Palette& palette);

}  // namespace runner
