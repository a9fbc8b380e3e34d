/*
 * Builds a command tree for an argument parser out of constant tables. The tables are declared
 * from the leaves up, because each one is named by a later one: choices and arguments first, then
 * the commands of the nested group, then the root commands. grammar() ties them together under one
 * root, so a new table has to stand above the command that uses it.
 */
#pragma once

// A small grammar that exercises every matching rule without naming a mirrel word.

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/matches.hpp"

namespace toy {

// Defaults are written as text even for numeric kinds: count is a u64 whose default is "1". Only
// key is required; size, file and name have neither a default nor a required mark. Designated
// initializers must follow the member order of argparse::Arg, or the table does not compile.
inline constexpr argparse::Arg put_args[] = {
    {.id = "key", .value_name = "KEY", .kind = argparse::ValueKind::text, .required = true},
    {.id = "value", .value_name = "VALUE", .default_value = "none"},
    {.id = "count",
     .long_name = "count",
     .value_name = "COUNT",
     .kind = argparse::ValueKind::u64,
     .default_value = "1",
     .help = "How many"},
    {.id = "size", .long_name = "size", .value_name = "SIZE", .kind = argparse::ValueKind::u32},
    {.id = "file", .long_name = "file", .value_name = "FILE", .kind = argparse::ValueKind::path},
    {.id = "verbose",
     .long_name = "verbose",
     .short_name = 'v',
     .value_name = "VERBOSE",
     .kind = argparse::ValueKind::flag,
     .action = argparse::Action::set_true},
    {.id = "name", .long_name = "name", .short_name = 'n', .value_name = "NAME"},
};

inline constexpr std::string_view colors[] = {"auto", "always", "never"};

// Entries without a long_name, here program and rest, are given by position. The trailing rest
// stands last and appends its values.
inline constexpr argparse::Arg run_args[] = {
    {.id = "program", .value_name = "PROGRAM", .required = true},
    {.id = "loud",
     .long_name = "loud",
     .value_name = "LOUD",
     .kind = argparse::ValueKind::flag,
     .action = argparse::Action::set_true},
    {.id = "color",
     .long_name = "color",
     .value_name = "WHEN",
     .help = "When to colour",
     .choices = colors},
    {.id = "rest",
     .value_name = "REST",
     .action = argparse::Action::append,
     .one_or_more = true,
     .trailing = true},
};

inline constexpr argparse::Arg secret_args[] = {
    {.id = "level", .value_name = "LEVEL", .kind = argparse::ValueKind::u64, .required = true},
};

inline constexpr std::string_view put_aliases[] = {"store"};
inline constexpr std::string_view secret_aliases[] = {"hush"};

// The hidden command still has an alias and a required argument, while plain has neither.
inline const argparse::Command group_commands[] = {
    {.name = "plain", .about = "Nothing to give"},
    {.name = "secret",
     .about = "Not listed",
     .hidden = true,
     .aliases = secret_aliases,
     .args = secret_args},
};

// The group nests a second level, as in "toy group plain".
inline const argparse::Command root_commands[] = {
    {.name = "put", .about = "Store a value", .aliases = put_aliases, .args = put_args},
    {.name = "run", .about = "Run a program", .args = run_args},
    {.name = "group",
     .about = "A group of commands",
     .subcommands = group_commands,
     .subcommand_required = true,
     .help_when_empty = true},
};

// The root sets help_when_empty without subcommand_required, whereas group sets both.
inline argparse::Command grammar() {
    return {.name = "toy",
            .about = "A toy tool",
            .version = "0.1",
            .subcommands = root_commands,
            .help_when_empty = true};
}

}  // namespace toy
