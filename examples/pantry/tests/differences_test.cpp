// Where two values differ: a failed check_eq on multi-line texts adds a line diff, on long
// sequences the first differing index and the lengths. Both tests here are expected to fail, to
// show it (`pantry_test differ --show-output`).
#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

pantry::Pantry half_empty() {
    pantry::Pantry shelf;
    shelf.add("biscuits", 6, 1.5);
    shelf.add("coffee", 1, 7.0);
    shelf.add("flour", 3, 0.9);
    shelf.add("oats", 4, 2.0);
    shelf.add("rice", 2, 1.25);
    shelf.add("tea", 5, 4.5);
    return shelf;
}

RUNNER_TEST(shopping_lists_differ_by_a_line, .should_fail = "- rice: 1") {
    runner::check_eq(half_empty().shopping_list(3), "coffee: 2\nrice: 2\n");
}

RUNNER_TEST(names_differ_at_one_place, .should_fail = "first difference at index 4") {
    runner::check_eq(half_empty().names(), std::vector<std::string>{"biscuits", "coffee", "flour",
                                                                    "oats", "salt", "tea"});
}

}  // namespace
