// Which step of a loop failed: a runner::context note joins every failure inside its scope,
// helper functions included, outermost first. It costs a few stores when nothing fails. (A
// table of fixed cases is better as a table of tests: tables_test.cpp.)
#include <cstddef>
#include <string_view>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

// A helper's failure carries the notes of the loop that called it.
void expect_stocked(const pantry::Pantry& shelf, std::string_view name, int count) {
    runner::expect_eq(shelf.count_of(name), count);
}

RUNNER_TEST(each_delivery_adds_up) {
    pantry::Pantry shelf;
    const std::vector<int> deliveries{3, 1, 4};
    int expected = 0;
    runner::context item("item tea");
    for (std::size_t day = 0; day < deliveries.size(); ++day) {
        runner::context when("day ", day, " of ", deliveries.size());
        shelf.add("tea", deliveries[day], 4.5);
        expected += deliveries[day];
        expect_stocked(shelf, "tea", expected);
    }
}

// What a note looks like in a failure: this test is expected to fail with it.
RUNNER_TEST(a_note_names_the_failing_day, .should_fail = "context: day 2") {
    pantry::Pantry shelf;
    for (int day = 1; day <= 3; ++day) {
        runner::context note("day ", day);
        shelf.add("tea", 1, 4.5);
        runner::check_lt(shelf.count_of("tea"), 2);  // fails on the second day
    }
}

}  // namespace
