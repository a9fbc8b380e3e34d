#pragma once

#include <string>
#include <vector>

#include "mirrel/runner/test.hpp"

namespace runner {

// Runs a test program: parses the command line, then lists or runs the registry's tests and
// reports them. Returns the process exit status (0 or 101). A registry in which two tests share
// a name is refused before anything else, with one line per such name on standard error.
int run_tests_main(const std::vector<std::string>& args, Registry registry);

// The static entry a test program's main calls: returns when the run passed, otherwise ends the
// process with the run's exit status.
void test_main_static(int argc, char** argv, Registry registry);

}  // namespace runner
