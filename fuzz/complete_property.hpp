#pragma once

// What must hold for completion at every point of any argument vector: the fuzz harness, the
// replay test and the engine's unit tests check the same thing.

#include <optional>
#include <string>
#include <vector>

#include "mirrel/argparse/command.hpp"

namespace fuzzing {

// Completes at every word of `args` (the program name first): with the word itself as the
// partial word, with "" and with "-", and after the last word. Checks that completion is the same
// twice; that every candidate extends the partial word (and the file prefix is a head of it);
// that the matcher refuses no offered word as unknown, repeated or carrying a value it cannot
// take; and that no offered word selects a hidden subcommand. Returns the first violation.
std::optional<std::string> complete_property_violation(const argparse::Command& root,
                                                       const std::vector<std::string>& args);

// The same over the mirrel grammar.
std::optional<std::string> complete_property_violation(const std::vector<std::string>& args);

}  // namespace fuzzing
