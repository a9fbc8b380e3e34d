#include "console.hpp"

#include <csignal>

#include <unistd.h>

#include "report/terminfo.hpp"
#include "report/terminfo_palette.hpp"

namespace runner {

void prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool stdout_is_terminal(const Environment&) {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Terminals here are described by the terminfo database, read by the runner itself: a test
// program started once per test then loads no terminal library.
Palette Palette::for_terminal(const Environment& env) {
    const std::optional<std::string> term = env("TERM");
    if (!term || term->empty()) return {};
    const auto description = terminfo::find(*term, terminfo::search_directories(env, ':'));
    if (!description) return {};
    return terminfo_palette(*description);
}

// Colour here is always a terminal's own sequences.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE*, const Palette&) {
    return nullptr;
}

}  // namespace runner
