// A table whose rows mostly fail: an absolute value that forgets negative numbers.

#include <mirrel/runner/register.hpp>
#include <mirrel/runner/table.hpp>

namespace {

int forgetful_abs(int value) {
    return value;
}

struct Absolute {
    int input;
    int expected;
};
constexpr Absolute absolutes[] = {{1, 1}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}};

}  // namespace

RUNNER_TABLE_TEST(absolute, absolutes, row) {
    runner::check_eq(forgetful_abs(row.input), row.expected);
}
