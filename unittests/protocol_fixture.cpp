// A program written the way a project using the runner writes its tests (RUNNER_TEST and the
// ready-made main), run as a process by the tests of the CI conventions. With
// PROTOCOL_FIXTURE_EXIT set, `exits_midway` ends the whole process from inside the test.
#include <cstdlib>

#include "mirrel/runner/register.hpp"

RUNNER_TEST(adds) {
    runner::check_eq(1 + 1, 2);
}
RUNNER_TEST(compares_text) {
    runner::check_ne(std::string("a"), "b");
}
RUNNER_TEST(exits_midway) {
    if (std::getenv("PROTOCOL_FIXTURE_EXIT") != nullptr) std::_Exit(7);
}
RUNNER_TEST(fails) {
    runner::check_eq(2.5, 3.0);
}
RUNNER_TEST(not_yet, .ignore = true, .ignore_message = "later") {}
