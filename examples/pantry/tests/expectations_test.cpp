// Expectations: each expect_... (and RUNNER_EXPECT) records its failure and lets the test go on;
// the test fails at its end with every failure, in order, each with its place.
#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

RUNNER_TEST(a_full_shelf_holds_everything) {
    pantry::Pantry shelf;
    shelf.add("tea", 3, 4.5);
    shelf.add("oats", 1, 2.0);
    runner::expect_eq(shelf.count_of("tea"), 3);
    runner::expect_ne(shelf.count_of("oats"), 0);
    runner::expect_lt(shelf.count_of("oats"), shelf.count_of("tea"));
    runner::expect_le(shelf.average_price(), 4.5);
    runner::expect_gt(shelf.value(), 10.0);
    runner::expect_ge(shelf.names().size(), 2u);
    RUNNER_EXPECT(shelf.shopping_list(1).empty());
}

// Set-up in the constructor, tear-down in the destructor: expectations never throw, so the
// destructor may check what the test left behind. The test's body sees the fixture's members.
struct EmptiedShelf {
    pantry::Pantry shelf;
    EmptiedShelf() { shelf.add("flour", 2, 0.9); }
    ~EmptiedShelf() { runner::expect_eq(shelf.names(), std::vector<std::string>{}); }
};

RUNNER_FIXTURE_TEST(EmptiedShelf, a_test_leaves_its_shelf_empty) {
    shelf.take("flour", 2);
}

// What three failed expectations look like: this test is expected to fail, and its report (see
// it with `pantry_test --exact three_failures_reported_together --show-output`) lists all three,
// each with its line. The failure message must contain the text after should_fail.
RUNNER_TEST(three_failures_reported_together, .should_fail = "3 checks failed") {
    pantry::Pantry shelf;
    shelf.add("tea", 1, 4.5);
    runner::expect_eq(shelf.count_of("tea"), 2);
    runner::expect_gt(shelf.value(), 5.0);
    RUNNER_EXPECT(shelf.names().empty());
}

}  // namespace
