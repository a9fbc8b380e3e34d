#pragma once

#include <span>
#include <string>
#include <variant>

#include "argparse/command.hpp"
#include "argparse/error.hpp"
#include "argparse/matches.hpp"

namespace argparse {

using MatchResult = std::variant<Matches, Error>;

// Matches an argument vector against a command tree. The first element is the program name and
// is never matched; an empty vector matches as if it held the program name alone. Never throws
// for bad input and prints nothing.
MatchResult match(const Command& root, std::span<const std::string> args);

}  // namespace argparse
