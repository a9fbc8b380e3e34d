#pragma once

// How arguments and words are named inside messages, help pages and the manual page.

#include <span>
#include <string>
#include <string_view>

#include "mirrel/argparse/command.hpp"

namespace argparse {

// The names of the commands on `path`, from the root down, separated by blanks: "prog sub".
std::string path_text(std::span<const Command* const> path);

// "--timeout <TIMEOUT>", "--setup", "-m <MESSAGE>", "<ID>", "[MODE]", "[MESSAGE]...".
std::string arg_display(const Arg& arg);

// The help text of an argument as help pages show it: its own text, then its default and its
// possible values, "[default: 1] [possible values: fast, slow]".
std::string help_with_default(const Arg& arg);

// "[possible values: fast, slow]"
std::string possible_values(const Arg& arg);

// The automatic `help` subcommand has one argument, the names of the subcommands to describe.
inline constexpr Arg help_names_arg{.id = "subcommand",
                                    .value_name = "COMMAND",
                                    .action = Action::append,
                                    .help = "Print help for the subcommand(s)",
                                    .one_or_more = true};

// The word as a message quotes it: whole characters, ill-formed UTF-8 as U+FFFD, and characters
// that are not printable escaped, so the word cannot break the message apart.
std::string printable_word(std::string_view word);

}  // namespace argparse
