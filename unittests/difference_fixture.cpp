// Failed equalities of values too long to compare by eye: two multi-line texts, two sequences.

#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

namespace {

std::string receipt(int apples) {
    return "Receipt\n-------\nbread    2.10\napples   " + std::to_string(apples) +
           ".00\nmilk     0.95\ntea      3.40\n-------\n";
}

}  // namespace

RUNNER_TEST(receipt_lists_the_apples) {
    runner::expect_eq(receipt(3),
                      "Receipt\n-------\nbread    2.10\napples   4.00\nmilk     0.95\n"
                      "tea      3.40\n-------\n");
}

RUNNER_TEST(squares_up_to_twelve) {
    std::vector<int> squares;
    for (int i = 0; i <= 12; ++i) squares.push_back(i == 9 ? 80 : i * i);
    runner::check_eq(squares, std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144});
}
