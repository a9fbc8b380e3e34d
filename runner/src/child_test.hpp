#pragma once

// The child's half of an isolated run: a process started by the runner for one test runs that
// test, tells the runner how it ended through the report channel, and exits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/options.hpp"
#include "runner/test.hpp"

namespace runner {

// Names the report channel in a child's environment; the runner's own, never set by users.
inline constexpr std::string_view child_channel_variable = "MIRREL_TEST_CHILD_REPORT";

// Runs the test named by args[1] and ends the process: status 0 once the report is written, 101
// when the test cannot be found or the report cannot be written.
[[noreturn]] void run_as_child(std::string channel, const std::vector<std::string>& args,
                               Registry registry, const Environment& env);

}  // namespace runner
