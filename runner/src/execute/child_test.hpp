#pragma once

// The child's half of an isolated run: a process started by the runner for one test runs that
// test, tells the runner how it ended through the report channel, and exits.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "options/options.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// Names the report channel in a child's environment; the runner's own, never set by users.
inline constexpr std::string_view child_channel_variable = "MIRREL_TEST_CHILD_REPORT";

// Names the position in the registry of the test a child runs; set with the report channel.
inline constexpr std::string_view child_entry_variable = "MIRREL_TEST_CHILD_ENTRY";

// The registry entry a child was started for: the one at the position given, which must carry
// the name given (args[1]); otherwise why it cannot be run.
std::variant<const TestDescriptor*, std::string> entry_for_child(
    Registry registry, const std::optional<std::string>& position, std::string_view name);

// Runs the test its runner started it for (entry_for_child) and ends the process: status 0 once
// the report is written, 101 when there is no such entry or the report cannot be written.
[[noreturn]] void run_as_child(std::string channel, const std::vector<std::string>& args,
                               Registry registry, const Environment& env);

}  // namespace runner
