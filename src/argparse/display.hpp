#pragma once

// How arguments and words are named inside messages and help pages.

#include <string>
#include <string_view>

#include "mirrel/argparse/command.hpp"

namespace argparse {

// "--timeout <TIMEOUT>", "--setup", "-m <MESSAGE>", "<ID>", "[MODE]", "[MESSAGE]...".
std::string arg_display(const Arg& arg);

// The word as a message quotes it: whole characters, ill-formed UTF-8 as U+FFFD, and characters
// that are not printable escaped, so the word cannot break the message apart.
std::string printable_word(std::string_view word);

}  // namespace argparse
