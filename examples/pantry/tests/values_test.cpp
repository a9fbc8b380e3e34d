// Checks that compare two values: a failure shows both, rendered the same way for every type.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

pantry::Pantry stocked() {
    pantry::Pantry shelf;
    shelf.add("tea", 3, 4.5);
    shelf.add("rice", 2, 1.25);
    return shelf;
}

RUNNER_TEST(counts_what_was_added) {
    const pantry::Pantry shelf = stocked();
    runner::check_eq(shelf.count_of("tea"), 3);
    runner::check_ne(shelf.count_of("rice"), 0);
    runner::check_eq(shelf.count_of("salt"), 0);
}

// Texts, sequences, optionals and types of your own compare and show as themselves.
RUNNER_TEST(finds_items_by_name) {
    const pantry::Pantry shelf = stocked();
    runner::check_eq(shelf.names(), std::vector<std::string>{"rice", "tea"});
    runner::check_eq(shelf.find("tea"), pantry::Item{"tea", 3, 4.5});
    runner::check_eq(shelf.find("salt"), std::nullopt);
    runner::check_eq(shelf.names().front(), "rice");  // a std::string against a literal, as text
}

// A comparison written as code: a failure shows the expression and both of its values.
RUNNER_TEST(counts_as_written) {
    const pantry::Pantry shelf = stocked();
    RUNNER_CHECK(shelf.count_of("tea") == 3);
    RUNNER_CHECK(shelf.names().size() >= 2u);
}

// Matchers say what a value should be in words, and which part of it was not.
RUNNER_TEST(holds_what_a_matcher_describes) {
    const pantry::Pantry shelf = stocked();
    runner::check_that(shelf.names(), runner::elements_are("rice", runner::starts_with("t")));
    RUNNER_CHECK_THAT(shelf.find("tea"),
                      runner::field(
                          "count", [](const auto& item) { return item->count; }, runner::gt(0)));
    RUNNER_CHECK_THAT(shelf.shopping_list(3), runner::contains("rice: 1"));
}

RUNNER_TEST(orders_and_bounds) {
    const pantry::Pantry shelf = stocked();
    runner::check_lt(shelf.count_of("rice"), shelf.count_of("tea"));
    runner::check_le(shelf.count_of("tea"), 3);
    runner::check_gt(shelf.value(), 0.0);
    runner::check_ge(shelf.names().size(), 2u);  // -1 < 0u holds: integers compare by value
}

RUNNER_TEST(takes_until_nothing_is_left) {
    pantry::Pantry shelf = stocked();
    shelf.take("rice", 2);
    RUNNER_CHECK(!shelf.find("rice").has_value());  // the condition as written, when it fails
    runner::check_eq(shelf.shopping_list(4), std::string("tea: 1\n"));
}

}  // namespace
