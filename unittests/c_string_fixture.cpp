// Checks on C strings as a test program writes them: a `char` pointer compares as the text it
// points at, and a null one fails its own test, never the run. Run as a process by the isolation
// tests, in threads and in child processes.
#include <string>

#include "mirrel/runner/register.hpp"

RUNNER_TEST(null_c_string_fails) {
    const char* missing = nullptr;
    runner::check_eq(missing, "abc");
}
RUNNER_TEST(owned_c_string_equals_its_literal) {
    const std::string owned = "abc";
    runner::check_eq(owned.c_str(), "abc");
}
RUNNER_TEST(runs_after_the_null_one) {
    runner::check_ne(std::string("abd").c_str(), "abc");
}
