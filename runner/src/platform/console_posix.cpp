#include "platform/console.hpp"

#include <unistd.h>

namespace runner {

bool stdout_is_terminal(bool) {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Terminals here are described by the terminfo database: colour is a terminal's own sequences.
ConsoleColours stdout_console_colours(bool) {
    return ConsoleColours::none;
}

std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE*) {
    return nullptr;
}

}  // namespace runner
