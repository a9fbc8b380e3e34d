// A table of cases: one test per row, named TABLE/ROW (the row's `name`, else its index), so a
// listing, a filter (`pantry_test reads_counts/zero`), CTest and every report see each row, and
// a failing row shows its values.
#include <optional>
#include <string_view>

#include <mirrel/runner/register.hpp>
#include <mirrel/runner/table.hpp>

#include "pantry.hpp"

namespace {

struct Typed {
    std::string_view name;
    std::string_view text;
    std::optional<int> count;
};

constexpr Typed typed_counts[] = {
    {"one", "1", 1},
    {"several", "12", 12},
    {"largest", "9999", 9999},
    {"zero", "0", std::nullopt},
    {"too_many", "10000", std::nullopt},
    {"negative", "-3", std::nullopt},
    {"trailing_space", "3 ", std::nullopt},
    {"empty", "", std::nullopt},
    {"words", "two", std::nullopt},
};

RUNNER_TABLE_TEST(reads_counts, typed_counts, row) {
    runner::check_eq(pantry::parse_count(row.text), row.count);
}

// Rows without names are named by their index: prices_add_up/0, prices_add_up/1, ...
struct Order {
    int count;
    double unit_price;
    double value;
};

constexpr Order orders[] = {{1, 4.5, 4.5}, {3, 0.1, 0.3}, {10, 0.99, 9.9}};

RUNNER_TABLE_TEST(prices_add_up, orders, order) {
    pantry::Pantry shelf;
    shelf.add("tea", order.count, order.unit_price);
    runner::check_near(shelf.value(), order.value, 1e-9);
}

}  // namespace
