#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/error.hpp"
#include "mirrel/argparse/matches.hpp"

namespace argparse {

// One outcome of matching, each its own type.
using MatchResult = std::variant<Matches, HelpRequest, VersionRequest, Error>;

// Matches an argument vector against a command tree. The first element is the program name and
// is never matched; an empty vector matches as if it held the program name alone. The outcome
// views the declarations, the words and this list of them: all must outlive it. Never throws for
// bad input and prints nothing.
MatchResult match(const Command& root, std::span<const std::string_view> args);

}  // namespace argparse
