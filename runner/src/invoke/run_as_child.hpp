#pragma once

// The child's half of an isolated run: a process started by the runner for one test runs that
// test, tells the runner how it ended through the report channel, and exits.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

#include "mirrel/runner/test.hpp"
#include "options/environment_table.hpp"

namespace runner {

// A child finds its report channel and the position in the registry of the test it runs in two
// variables of the runner's own (Variable::child_report, Variable::child_entry), never set by
// users.

// Why a child cannot run the test it was started for.
struct ChildEntryProblem {
    enum class Kind { no_position, no_such_position, another_test_there };
    Kind kind;
    std::string name;      // the test asked for
    std::string position;  // as the runner gave it
    std::size_t registry_size = 0;
    std::string found;  // the name at that position
};

// How a test's name is given to its child (args[1]): as it is, or, past what a system lets one
// argument hold, its start with its size and a digest of the whole. No name is too long to run.
std::string name_as_argument(std::string_view name);

// The registry entry a child was started for: the one at the position given, whose name is given
// as `name` (name_as_argument); otherwise why it cannot be run.
Expected<const TestDescriptor*, ChildEntryProblem> entry_for_child(
    Registry registry, const std::optional<std::string>& position, std::string_view name);

std::string describe(const ChildEntryProblem& problem);

// In a process its runner started for one test (the environment names the report channel): runs
// that test (entry_for_child) and ends the process, with exit_success once the report is written,
// exit_failure when there is no such entry or the report cannot be written.
[[noreturn]] void run_as_child(const std::vector<std::string>& args, Registry registry,
                               const EnvironmentSettings& environment);

}  // namespace runner
