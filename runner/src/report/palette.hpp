#pragma once

#include <string>
#include <string_view>

#include "options/options.hpp"

namespace runner {

enum class Colour { green, red, yellow };

// The escape sequences that colour report words, taken from the terminal's own description.
// An empty palette writes plain text.
class Palette {
  public:
    Palette() = default;

    // The palette of standard output: the colour sequences of the terminal the environment names
    // when its description is found; otherwise those the console takes (on Windows an MSYS
    // terminal's, or the console's text attributes); else an empty one.
    static Palette for_terminal(const EnvironmentSettings& environment);

    // A palette of these sequences; empty unless every one of them is a non-empty text, so a
    // terminal description that lacks a colour (or answers with nothing) gives no colour at all.
    // With `console_attributes`, a console colour writer turns the sequences into text attributes
    // instead of sending them.
    static Palette from_sequences(std::string green, std::string red, std::string yellow,
                                  std::string reset, bool console_attributes = false);

    std::string paint(std::string_view text, Colour colour) const;
    bool empty() const { return reset_.empty(); }
    bool console_attributes() const { return console_attributes_; }

  private:
    std::string green_, red_, yellow_, reset_;
    bool console_attributes_ = false;
};

// Whether results are coloured: `always`, `never`, or for `auto` only when output is captured,
// standard output is a terminal and the no-colour variable is not set to a non-empty value.
bool use_colour(const Options& options, bool stdout_is_terminal);

}  // namespace runner
