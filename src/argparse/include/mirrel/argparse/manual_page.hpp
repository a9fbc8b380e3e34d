#pragma once

// The manual page of a command tree, in roff with the man macros (section 1, user commands): a
// fourth reader of the declarations, beside the matcher, help and completion, so the page says
// what the program accepts.
//
//   program > prog.1 && man -l prog.1
//
// It holds the name and about text of the root, its usage line, its options, and then every
// shown subcommand, depth first in declaration order, each with its usage line, about text,
// arguments and options with their help texts, defaults and possible values; the automatic
// `help` subcommand closes each list as it closes the help page's. Hidden subcommands and
// aliases are left out, as help leaves them out.

#include <string>

#include "mirrel/argparse/command.hpp"

namespace argparse {

std::string manual_page(const Command& root);

}  // namespace argparse
