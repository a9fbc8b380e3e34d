// What a test may declare after its name.
#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

// Not run unless asked for (--ignored, --include-ignored); shown as "ignored, no supplier in CI".
RUNNER_TEST(orders_from_the_supplier, .ignore = true, .ignore_message = "no supplier in CI") {
    runner::fail("there is no supplier to order from");
}

// Passes only if it fails: a check that must not hold.
RUNNER_TEST(knows_nothing_of_salt, .should_fail = true) {
    const pantry::Pantry shelf;
    RUNNER_CHECK(shelf.find("salt").has_value());
}

// Passes only if it fails with a message that contains the text.
RUNNER_TEST(cannot_take_from_an_empty_shelf, .should_fail = "left: 0") {
    const pantry::Pantry shelf;
    runner::check_eq(shelf.count_of("salt"), 1);
}

// How the JSON listing and the time limits see it.
RUNNER_TEST(stocks_a_whole_week, .test_type = runner::TestType::integration) {
    pantry::Pantry shelf;
    for (int day = 1; day <= 7; ++day) shelf.add("bread", 1, 2.5);
    runner::check_eq(shelf.count_of("bread"), 7);
}

// Runs with no other test beside it: it reads the journal that every Pantry writes to, which
// the tests running in parallel would otherwise add to while it looks.
RUNNER_TEST(the_journal_keeps_the_order, .exclusive = true) {
    pantry::clear_journal();
    pantry::Pantry shelf;
    shelf.add("tea", 2, 4.5);
    shelf.take("tea", 1);
    runner::check_eq(pantry::journal(), std::vector<std::string>{"add 2 tea", "take 1 tea"});
}

}  // namespace
