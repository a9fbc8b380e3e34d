#include "console.hpp"

#include <csignal>

#include <unistd.h>

#include "report/terminfo.hpp"

namespace runner {
namespace {

constexpr int terminfo_green = 2;
constexpr int terminfo_red = 1;
constexpr int terminfo_yellow = 3;

}  // namespace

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
    const auto setaf = description->string_capability(terminfo::setaf_position);
    const auto sgr0 = description->string_capability(terminfo::sgr0_position);
    if (!setaf || !sgr0) return {};
    return Palette::from_sequences(terminfo::expand(*setaf, terminfo_green),
                                   terminfo::expand(*setaf, terminfo_red),
                                   terminfo::expand(*setaf, terminfo_yellow), *sgr0);
}

// Colour here is always a terminal's own sequences.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE*, const Palette&) {
    return nullptr;
}

}  // namespace runner
