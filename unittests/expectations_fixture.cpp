// Tests that fail expectations, the way a project using the runner writes them, run as a process
// by runner_expectations_test. The lines of the failing expectations are named in that test.
#include <string>
#include <vector>

#include "mirrel/runner/register.hpp"

namespace {
// Set-up and tear-down as C++ writes them: the destructor checks what the test left behind.
struct OpenFiles {
    int open = 1;
    ~OpenFiles() { runner::expect_eq(open, 0); }
};
}  // namespace

RUNNER_TEST(three_fail_and_the_test_goes_on) {
    const std::vector<int> sizes{1, 2, 3};
    runner::expect_eq(sizes.size(), 4u);
    RUNNER_EXPECT(sizes.front() == 2);
    runner::expect_lt(sizes.back(), 3);
    runner::expect_eq(sizes[1], 2);
}

RUNNER_TEST(an_expectation_then_a_check) {
    runner::expect_ge(1, 2);
    runner::check_eq(std::string("left"), "right");
    runner::expect_eq(0, 1);  // not reached
}

RUNNER_TEST(a_destructor_expects_after_the_check) {
    OpenFiles files;
    runner::check_ne(files.open, 1);
}

RUNNER_TEST(one_expectation_reads_as_a_check) {
    runner::expect_near(0.1 + 0.2, 0.4, 1e-9);
}

RUNNER_TEST(expected_to_fail_on_the_second, .should_fail = "right: \"b\"") {
    runner::expect_eq(1, 2);
    runner::expect_eq(std::string("a"), "b");
}

RUNNER_TEST(all_hold) {
    runner::expect_eq(2 + 2, 4);
    runner::expect_ne(1, 2);
    runner::expect_le(-1, 0u);
    runner::expect_near_ulps(0.1 + 0.2, 0.3);
    RUNNER_EXPECT(true);
    OpenFiles files;
    files.open = 0;
}

namespace {
// A helper the rows share: its failures carry the note of the row that called it.
void check_length(const std::string& input, std::size_t expected) {
    runner::expect_eq(input.size(), expected);
}
}  // namespace

RUNNER_TEST(notes_name_the_failing_rows) {
    const std::vector<std::pair<std::string, std::size_t>> rows{
        {"a", 1}, {"bb", 3}, {"ccc", 3}, {"", 1}};
    runner::context table("lengths");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        runner::context row("row ", i, ": ", rows[i].first);
        check_length(rows[i].first, rows[i].second);
    }
}
