// Calls and statements that must throw, or must not. A build without exceptions has none of these
// checks.
#include <stdexcept>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

#if defined(__cpp_exceptions)
namespace {

RUNNER_TEST(refuses_what_makes_no_sense) {
    pantry::Pantry shelf;
    runner::check_throws<std::invalid_argument>([&] { shelf.add("tea", 0, 4.5); });
    // With a text, the exception's what() must contain it. A base class catches derived types.
    runner::check_throws<std::logic_error>([&] { shelf.add("tea", 1, -1.0); }, "negative");
    runner::expect_throws<std::out_of_range>([&] { shelf.take("tea", 1); }, "no tea");
}

// The statement as written, shown in the failure; a matcher (or a text, equal) for the message.
RUNNER_TEST(says_why_it_refuses) {
    pantry::Pantry shelf;
    RUNNER_CHECK_THROWS_AS(shelf.add("tea", 0, 4.5), std::invalid_argument);
    RUNNER_CHECK_THROWS_WITH(shelf.take("tea", 1), runner::contains("no tea"));
    shelf.add("tea", 1, 4.5);
    RUNNER_CHECK_NOTHROW(shelf.take("tea", 1));
}

RUNNER_TEST(takes_what_is_there) {
    pantry::Pantry shelf;
    shelf.add("tea", 2, 4.5);
    runner::check_no_throw([&] { shelf.take("tea", 1); });
    runner::expect_throws<std::out_of_range>([&] { shelf.take("tea", 2); }, "1 left");
    runner::expect_no_throw([&] { shelf.take("tea", 1); });
}

}  // namespace
#endif
