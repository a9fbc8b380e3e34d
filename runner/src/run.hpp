#pragma once

// The runner's entry with the knobs a test program does not normally touch: its own tests use
// them to shorten waits and to simulate failures of the platform. Defined in main.cpp, beside
// the public entries it serves.

#include <string>
#include <vector>

#include "execute/run_config.hpp"
#include "mirrel/runner/test.hpp"
#include "platform/environment.hpp"

namespace runner {

// run_tests_main with an explicit environment and configuration, for registries of any shape:
// unlike run_tests_main it does not refuse a registry in which two tests share a name, or a name
// holds a line break or a control character, as fixtures that check how reports escape names do.
int run_tests_with(const std::vector<std::string>& args, Registry registry, const Environment& env,
                   const RunConfig& config);

}  // namespace runner
