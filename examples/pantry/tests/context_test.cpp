// Which row failed: a runner::context note joins every failure inside its scope, helper
// functions included, outermost first. It costs a few stores when nothing fails.
#include <optional>
#include <string_view>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

struct CountRow {
    std::string_view typed;
    std::optional<int> count;
};

const std::vector<CountRow> count_rows{
    {"1", 1},
    {"12", 12},
    {"9999", 9999},
    {"0", std::nullopt},
    {"10000", std::nullopt},
    {"-3", std::nullopt},
    {"3 ", std::nullopt},
    {"", std::nullopt},
    {"two", std::nullopt},
};

RUNNER_TEST(reads_counts_as_people_type_them) {
    for (const CountRow& row : count_rows) {
        runner::context note("typed ", row.typed);  // "typed \"3 \"" in a failure
        runner::expect_eq(pantry::parse_count(row.typed), row.count);
    }
}

// A helper's failure names the row that called it.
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
RUNNER_TEST(a_note_names_the_failing_row, .should_fail = "context: typed \"12\"") {
    runner::context note("typed ", std::string_view("12"));
    runner::check_eq(pantry::parse_count("12"), 21);
}

}  // namespace
