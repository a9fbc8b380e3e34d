// Tables of cases that pass, for listings, filters, shards and CTest discovery: rows named by
// their own `name` and rows named by their index, beside a plain test.

#include <array>
#include <string_view>
#include <utility>

#include <mirrel/runner/register.hpp>
#include <mirrel/runner/table.hpp>

namespace {

struct Square {
    std::string_view name;
    int side;
    int area;
};
constexpr Square squares[] = {
    {"zero", 0, 0}, {"one", 1, 1}, {"two", 2, 4}, {"three", 3, 9}, {"four", 4, 16},
};

constexpr std::array<std::pair<int, int>, 3> halves{{{0, 0}, {4, 2}, {9, 4}}};

}  // namespace

RUNNER_TABLE_TEST(squares_area, squares, row) {
    runner::check_eq(row.side * row.side, row.area);
}

RUNNER_TABLE_TEST(halving, halves, row) {
    runner::check_eq(row.first / 2, row.second);
}

RUNNER_TEST(plain) {
    runner::check_eq(1 + 1, 2);
}
