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
