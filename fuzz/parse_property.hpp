#pragma once

// What must hold for every argument vector handed to the grammar's parse entry, whatever its
// bytes: the fuzz harness and the replay test check the same thing.

#include <optional>
#include <string>
#include <vector>

namespace fuzzing {

// Parses `args` twice and checks: the result is a Cli that holds a command, or a
// CommandParseError; both parses are equal; the diagnostic rendering is a single line; the
// person-facing error text renders. Returns a description of the first violation, if any.
std::optional<std::string> parse_property_violation(const std::vector<std::string>& args);

}  // namespace fuzzing
