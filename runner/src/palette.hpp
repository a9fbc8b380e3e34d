#pragma once

#include <string>
#include <string_view>

#include "runner/options.hpp"

namespace runner {

enum class Colour { green, red, yellow };

// The escape sequences that colour report words, taken from the terminal's own description.
// An empty palette writes plain text.
class Palette {
  public:
    Palette() = default;

    // The palette of the terminal named by TERM, or an empty one when it has no description or
    // no colour capabilities.
    static Palette for_terminal(const Environment& env);

    // A palette of these sequences; empty unless every one of them is a non-empty text, so a
    // terminal description that lacks a colour (or answers with nothing) gives no colour at all.
    static Palette from_sequences(std::string green, std::string red, std::string yellow,
                                  std::string reset);

    std::string paint(std::string_view text, Colour colour) const;
    bool empty() const { return reset_.empty(); }

  private:
    std::string green_, red_, yellow_, reset_;
};

// Whether results are coloured: `always`, `never`, or for `auto` only when output is captured,
// standard output is a terminal and NO_COLOR is not set to a non-empty value.
bool use_colour(const Options& options, bool stdout_is_terminal, const Environment& env);

}  // namespace runner
