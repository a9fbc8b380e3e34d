// Half of a program whose two files register tests of the same names, as two teams' files can:
// the program refuses to list or run anything. The end-to-end tests expect the registrations at
// the lines they are on.
#include "mirrel/runner/register.hpp"

RUNNER_TEST(parses_input) {}
RUNNER_TEST(counts_words) {}
RUNNER_TEST(writes_output) {}
