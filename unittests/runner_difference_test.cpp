// Where two unequal values differ: line diffs of multi-line texts and the first difference of
// long sequences, in check_eq's and expect_eq's messages; short values as before. The
// difference fixture run as a process shows the same in a report, in threads and child processes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <mirrel/runner/register.hpp>

#include "support/child_process.hpp"

namespace {

template <class L, class R>
std::string eq_failure(const L& left, const R& right) {
    try {
        runner::check_eq(left, right);
    } catch (const runner::CheckFailure& failure) {
        return failure.message;
    }
    return "(passed)";
}

// The message without its first three lines (the assertion and the two values).
std::string after_values(const std::string& message) {
    std::size_t at = 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line) {
        at = message.find('\n', at == 0 ? 0 : at + 1);
    }
    return at == std::string::npos ? "" : message.substr(at);
}

TEST(RunnerDifference, MultiLineTextsShowTheirChangedLinesWithContext) {
    struct Case {
        const char* what;
        std::string left, right, difference;
    };
    const Case cases[] = {
        {"a changed line and an added one, far apart: two hunks",
         "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n",
         "one\ntwo\nTHREE\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\n",
         "\n diff (- left, + right):\n"
         "@@ -1,5 +1,5 @@\n  one\n  two\n- three\n+ THREE\n  four\n  five\n"
         "@@ -9,2 +9,3 @@\n  nine\n  ten\n+ eleven"},
        {"changes close together: one hunk", "a\nb\nc\nd\ne\nf\n", "a\nB\nc\nd\nE\nf\n",
         "\n diff (- left, + right):\n"
         "@@ -1,6 +1,6 @@\n  a\n- b\n+ B\n  c\n  d\n- e\n+ E\n  f"},
        {"a removed first line", "x\ny\nz", "y\nz",
         "\n diff (- left, + right):\n@@ -1,3 +1,2 @@\n- x\n  y\n  z"},
        {"one side empty", "", "a\nb", "\n diff (- left, + right):\n@@ -1,1 +1,2 @@\n- \n+ a\n+ b"},
        {"only the last line break", "a\nb\n", "a\nb",
         "\n diff (- left, + right):\n (the left text ends with a line break, the right does "
         "not)"},
        {"control characters escaped", "tab\there\nend", "tab here\nend",
         "\n diff (- left, + right):\n@@ -1,2 +1,2 @@\n- tab\\there\n+ tab here\n  end"},
        {"single lines: no diff", "a b c", "a b d", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after_values(eq_failure(c.left, c.right)), c.difference) << c.what;
    }
    // A C string and a view are texts too.
    EXPECT_EQ(after_values(eq_failure("p\nq", std::string_view("p\nr"))),
              "\n diff (- left, + right):\n@@ -1,2 +1,2 @@\n  p\n- q\n+ r");
}

// Past a few million line pairs the common lines are not searched for: the differing middle
// shows as removed, then added, and a long diff is cut.
TEST(RunnerDifference, HugeTextsShowTheirMiddleReplacedAndTheDiffCut) {
    std::string left, right;
    for (int i = 0; i < 5000; ++i) {
        left += "line " + std::to_string(i) + "\n";
        right += "line " + std::to_string(i % 2 == 0 ? i : -i) + "\n";
    }
    const std::string difference = after_values(eq_failure(left, right));
    EXPECT_TRUE(
        difference.starts_with("\n diff (- left, + right):\n@@ -1,5000 +1,5000 @@\n"
                               "  line 0\n- line 1\n- line 2\n"))
        << difference.substr(0, 300);
    EXPECT_TRUE(difference.ends_with("\n- line 199\n (cut here: 9799 more changed lines)"))
        << difference.substr(difference.size() - 300);
}

TEST(RunnerDifference, LongSequencesShowTheirFirstDifferenceAndLengths) {
    const std::vector<int> long_left{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<int> long_right = long_left;
    long_right[11] = -11;
    EXPECT_EQ(after_values(eq_failure(long_left, long_right)),
              "\n first difference at index 11: left 11, right -11\n lengths: left 16, right 16");
    long_right = long_left;
    long_right.push_back(16);
    EXPECT_EQ(after_values(eq_failure(long_left, long_right)),
              "\n first difference at index 16: left has no element, right 16\n"
              " lengths: left 16, right 17");
    const std::vector<std::string> words{"alpha", "beta", "gamma", "delta", "epsilon"};
    EXPECT_EQ(after_values(eq_failure(words, std::vector<std::string>{"alpha", "beta"})),
              "\n first difference at index 2: left \"gamma\", right has none\n"
              " lengths: left 5, right 2");
    // Short ones read at a glance: as before.
    EXPECT_EQ(after_values(eq_failure(std::vector{1, 2}, std::vector{1, 3})), "");
}

TEST(RunnerDifference, ExpectationsShowTheSame) {
    const child_process::Result run =
        child_process::run_program(DIFFERENCE_FIXTURE_PATH, {"--test-threads", "1"});
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_NE(run.out.find("\n diff (- left, + right):\n@@ -2,5 +2,5 @@\n  -------\n"
                           "  bread    2.10\n- apples   3.00\n+ apples   4.00\n"
                           "  milk     0.95\n  tea      3.40\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n first difference at index 9: left 80, right 81\n"
                           " lengths: left 13, right 13\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
