// The other half of the program of duplicate_fixture_a.cpp.
#include "mirrel/runner/register.hpp"

RUNNER_TEST(parses_input) {}
RUNNER_TEST(writes_output) {}
