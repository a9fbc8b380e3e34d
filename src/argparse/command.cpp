/*
 * Both lookups scan in declared order and return a pointer to the first matching element itself,
 * or nullptr; an earlier subcommand's alias therefore wins over a later one's name.
 */
#include "mirrel/argparse/command.hpp"

#include <algorithm>

namespace argparse {

const Command* Command::find_subcommand(std::string_view word) const {
    for (const Command& sub : subcommands) {
        if (sub.name == word) return &sub;
        if (std::find(sub.aliases.begin(), sub.aliases.end(), word) != sub.aliases.end())
            return &sub;
    }
    return nullptr;
}

const Arg* Command::find_arg(std::string_view id) const {
    for (const Arg& arg : args) {
        if (arg.id == id) return &arg;
    }
    return nullptr;
}

}  // namespace argparse
