#pragma once

// Test names are what a person selects, lists and reads in reports, and what CTest registers:
// two registry entries of one name (two files' RUNNER_TEST(parses_input)) would run together
// under `--exact` and be told apart nowhere.

#include <string>
#include <vector>

#include "mirrel/runner/test.hpp"

namespace runner {

// One message per name that the registry holds more than once, naming every place that
// registers it (file:line, in registry order); empty when every name is its own. Messages come
// in name order.
std::vector<std::string> duplicate_name_problems(Registry registry);

}  // namespace runner
