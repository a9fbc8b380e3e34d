#pragma once

// How arguments and words are named inside messages and help pages.

#include <string>
#include <string_view>

#include "argparse/command.hpp"

namespace argparse {

// "--timeout <TIMEOUT>", "--setup", "-m <MESSAGE>", "<ID>", "[MODE]", "[MESSAGE]...".
std::string arg_display(const Arg& arg);

// The word as a person should see it in a message: invalid UTF-8 replaced by U+FFFD.
std::string printable_word(std::string_view word);

}  // namespace argparse
