// The checks a test body uses: which values they compare and how a failure shows both sides.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "invoke/expectations.hpp"
#include "mirrel/runner/register.hpp"
#include "mirrel/runner/test.hpp"
#include "support/failure_of.hpp"

namespace {

// Has no debug_repr and no stream operator, so its failure message shows the underlying numbers:
// red prints as 1 and blue as 7, as digits although the underlying type is a byte.
enum class Colour : std::uint8_t { red = 1, blue = 7 };

// Shown through the debug_repr overload below; the defaulted equality gives check_eq something to
// compare.
struct Named {
    int id;
    bool operator==(const Named&) const = default;
};
// Rendering looks this overload up for a value on its own and also for an element inside a
// container, so a vector of Named prints as [Named#1].
std::string debug_repr(const Named& named) {
    return "Named#" + std::to_string(named.id);
}

// Offers a stream operator and no debug_repr, so a failure message has to fall back on the
// streamed text.
struct Streamed {
    int id;
    bool operator==(const Streamed&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Streamed& s) {
        return out << "Streamed(" << s.id << ")";
    }
};

// Can be compared but offers no way to print itself, which leaves its size and raw bytes as the
// only thing a message can show.
struct Opaque {
    std::uint16_t bits;
    bool operator==(const Opaque&) const = default;
};

// Gives the text of a failed check_eq, or "(passed)" when the check holds, so that an unexpected
// pass shows up as an ordinary text mismatch in the calling EXPECT_EQ.
template <class L, class R>
std::string eq_failure(const L& left, const R& right) {
    return failure_of([&] { runner::check_eq(left, right); }).value_or("(passed)");
}

// Builds the whole expected text of a failed check_eq. Both sides come in already rendered, so a
// caller expecting a string must include its quotes and escapes. The extra space before "right"
// lines its colon up with the one after "left".
std::string message(std::string_view left, std::string_view right) {
    return "assertion `left == right` failed\n  left: " + std::string(left) +
           "\n right: " + std::string(right);
}

TEST(RunnerChecks, RenderEveryKindOfValueInTheFailureMessage) {
    int value = 0;
    const std::map<std::string, int> map{{"a", 1}, {"b", 2}};
    // The sum needs all 17 digits to be told apart from 0.3; rounded to fewer, both sides would
    // read the same and the failure would make no sense.
    EXPECT_EQ(eq_failure(0.1 + 0.2, 0.3), message("0.30000000000000004", "0.3"));
    // A whole number keeps its ".0", so it still reads as floating point, and a double may be
    // compared with a float.
    EXPECT_EQ(eq_failure(1.0, 2.5f), message("1.0", "2.5"));
    EXPECT_EQ(eq_failure(Colour::red, Colour::blue), message("1", "7"));
    EXPECT_EQ(eq_failure(std::pair{1, std::string("x")}, std::pair{2, std::string("y")}),
              message("(1, \"x\")", "(2, \"y\")"));
    // A char is shown in single quotes with control characters escaped, so a newline cannot break
    // the layout of the message.
    EXPECT_EQ(eq_failure(std::tuple{true, 'q'}, std::tuple{false, '\n'}),
              message("(true, 'q')", "(false, '\\n')"));
    EXPECT_EQ(eq_failure(std::array{1, 2}, std::array{1, 3}), message("[1, 2]", "[1, 3]"));
    // Maps print as key and value pairs in key order, sets as bare elements, and an empty
    // container as its brackets alone.
    EXPECT_EQ(eq_failure(map, std::map<std::string, int>{}), message("{\"a\": 1, \"b\": 2}", "{}"));
    EXPECT_EQ(eq_failure(std::set{3, 4}, std::set{4}), message("{3, 4}", "{4}"));
    // The rendering nests: the vector renders its optionals, which in turn render the values they
    // hold. A vector with two elements against an empty one also shows that lengths may differ.
    EXPECT_EQ(eq_failure(std::vector<std::optional<int>>{1, std::nullopt},
                         std::vector<std::optional<int>>{}),
              message("[Some(1), None]", "[]"));
    EXPECT_EQ(eq_failure(Named{1}, Named{2}), message("Named#1", "Named#2"));
    EXPECT_EQ(eq_failure(std::vector{Named{1}}, std::vector{Named{2}}),
              message("[Named#1]", "[Named#2]"));
    EXPECT_EQ(eq_failure(Streamed{4}, Streamed{5}), message("Streamed(4)", "Streamed(5)"));
    // Bytes appear in memory order, so 0x0102 reads "02 01" on a little-endian machine; a
    // big-endian one would give "01 02" and fail this line.
    EXPECT_EQ(eq_failure(Opaque{0x0102}, Opaque{0}),
              message("<2-byte object 02 01>", "<2-byte object 00 00>"));
    // The quote inside the text is escaped, so the end of the value stays clear: a"b is shown as
    // "a\"b".
    EXPECT_EQ(eq_failure(std::string("a\"b"), "c"), message("\"a\\\"b\"", "\"c\""));

    // The address differs from run to run, so the lines below compare just the fixed start up to
    // "0x" and the end, where the null pointer is spelled out.
    const std::string pointer = eq_failure(&value, static_cast<int*>(nullptr));
    EXPECT_TRUE(pointer.starts_with("assertion `left == right` failed\n  left: 0x")) << pointer;
    EXPECT_TRUE(pointer.ends_with("\n right: null")) << pointer;
}

TEST(RunnerChecks, IntegersCompareByValueAcrossSignedness) {
    // The types differ in both width and sign, yet equal values pass without a cast in the test.
    EXPECT_FALSE(failure_of([] { runner::check_eq(std::size_t{3}, 3); }));
    // The built-in == would convert -1 to unsigned, giving 4294967295 with a 32-bit int, and call
    // the two equal. The check has to fail here, and check_ne on the same pair has to pass.
    EXPECT_EQ(eq_failure(-1, 4294967295u), message("-1", "4294967295"));
    EXPECT_FALSE(failure_of([] { runner::check_ne(-1, 4294967295u); }));
}

TEST(RunnerChecks, CheckNeFailsOnEqualValuesWithBothSides) {
    EXPECT_FALSE(failure_of([] { runner::check_ne(1.5, 2.5); }));
    // A std::string and a literal are compared as text, and both sides are printed even though
    // they are equal.
    EXPECT_EQ(failure_of([] { runner::check_ne(std::string("x"), "x"); }),
              "assertion `left != right` failed\n  left: \"x\"\n right: \"x\"");
}

TEST(RunnerChecks, OrderingChecksShowBothValuesAndCompareIntegersByValue) {
    // The counterpart of message() for the ordering checks, with the relation sign filled in.
    const auto failed = [](std::string_view relation, std::string_view left,
                           std::string_view right) {
        return "assertion `left " + std::string(relation) +
               " right` failed\n  left: " + std::string(left) + "\n right: " + std::string(right);
    };
    // Equal values are the boundary at which a strict comparison must fail.
    EXPECT_EQ(failure_of([] { runner::check_lt(2, 2); }), failed("<", "2", "2"));
    EXPECT_EQ(failure_of([] { runner::check_le(3.5, 2.0); }), failed("<=", "3.5", "2.0"));
    EXPECT_EQ(failure_of([] { runner::check_gt(std::string("a"), "b"); }),
              failed(">", "\"a\"", "\"b\""));
    // With the usual conversions -1 would become a huge unsigned number and pass as at least 0;
    // compared by value it fails.
    EXPECT_EQ(failure_of([] { runner::check_ge(-1, 0u); }), failed(">=", "-1", "0"));
    // Each boundary on its passing side, and -1 below 0u whatever the conversions would say.
    EXPECT_FALSE(failure_of([] { runner::check_lt(-1, 0u); }));
    // The non-strict checks accept equality, the exact case in which check_lt above fails.
    EXPECT_FALSE(failure_of([] { runner::check_le(2, 2); }));
    EXPECT_FALSE(failure_of([] { runner::check_gt(0u, -1); }));
    EXPECT_FALSE(failure_of([] { runner::check_ge(2, 2); }));
}

TEST(RunnerChecks, FloatingPointToleranceAbsoluteAndInRepresentableSteps) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The nearest double above 1.0, exactly one representable step away, which puts the limits 1
    // and 0 on either side of the boundary.
    const double one_step_up = std::nextafter(1.0, 2.0);
    // Each row holds a check to run later and whether it should pass. Equal infinities need more
    // than a subtraction, since inf - inf is NaN. The pair across zero differs by just 2e-300, yet
    // a vast number of representable values lies between the two, far more than the 4 allowed.
    const struct {
        const char* what;
        bool holds;
        std::function<void()> check;
    } cases[] = {
        {"within the tolerance", true, [] { runner::check_near(1.0, 1.05, 0.1); }},
        {"past the tolerance", false, [] { runner::check_near(1.0, 1.2, 0.1); }},
        {"equal infinities", true, [=] { runner::check_near(inf, inf, 0.1); }},
        {"opposite infinities", false, [=] { runner::check_near(-inf, inf, 0.1); }},
        {"NaN is near nothing", false, [=] { runner::check_near(nan, nan, 1e300); }},
        {"one step apart", true, [=] { runner::check_near_ulps(1.0, one_step_up, 1); }},
        {"no step allowed", false, [=] { runner::check_near_ulps(1.0, one_step_up, 0); }},
        {"the two zeros", true, [] { runner::check_near_ulps(-0.0, 0.0, 0); }},
        {"across zero", false, [] { runner::check_near_ulps(-1e-300, 1e-300, 4); }},
        {"floats", true, [] { runner::check_near_ulps(0.1f + 0.2f, 0.3f); }},
        {"NaN in steps", false, [=] { runner::check_near_ulps(nan, nan, 4); }},
        {"sum of tenths", true, [] { runner::check_near_ulps(0.1 + 0.2, 0.3); }},
    };
    // A check holds when failure_of returns nothing; the label names the row, as the loop would
    // otherwise give every failure the same place.
    for (const auto& c : cases) {
        EXPECT_EQ(!failure_of(c.check).has_value(), c.holds) << c.what;
    }
    // The difference is 1.5 - 1.0 = 0.5, twice the tolerance; the labels are padded to the longest
    // one, "difference".
    EXPECT_EQ(failure_of([] { runner::check_near(1.0, 1.5, 0.25); }),
              "assertion `|left - right| <= tolerance` failed\n      left: 1.0\n     right: 1.5\n"
              "difference: 0.5\n tolerance: 0.25");
    // Two steps above 1.0 pass with no limit given, so lowering the default below 2 breaks this
    // line.
    EXPECT_EQ(failure_of([=] { runner::check_near_ulps(1.0, std::nextafter(one_step_up, 2.0)); }),
              std::nullopt);
    // The range from 1.0 to 2.0 is divided into 2^52 steps, so 1.5 lies 2^51 = 2251799813685248
    // steps from 1.0.
    EXPECT_EQ(failure_of([] { runner::check_near_ulps(1.0, 1.5, 2); }),
              "assertion `left and right at most 2 representable values apart` failed\n"
              "    left: 1.0\n   right: 1.5\ndistance: 2251799813685248");
}

TEST(RunnerChecks, ThrowingChecksNameTheExceptionTheyGotOrMissed) {
    // std::out_of_range derives from std::logic_error, which the cases below rely on for catching
    // by base class.
    const auto throws_range = [] { throw std::out_of_range("index 7 past 3"); };
    EXPECT_FALSE(failure_of([&] { runner::check_throws<std::out_of_range>(throws_range); }));
    // A base class catches, and a text narrows to the message.
    EXPECT_FALSE(failure_of([&] { runner::check_throws<std::logic_error>(throws_range, "7"); }));
    // The type matches but "8" does not occur in "index 7 past 3", so the failure shows both the
    // message and the text looked for.
    EXPECT_EQ(failure_of([&] { runner::check_throws<std::out_of_range>(throws_range, "8"); }),
              "the call threw an exception of type std::out_of_range whose message does not "
              "contain the expected text\n            message: \"index 7 past 3\"\n"
              "expected to contain: \"8\"");
    // std::invalid_argument is a sibling of std::out_of_range under std::logic_error, so it does
    // not catch; the message names the expected type and the one that arrived.
    EXPECT_EQ(failure_of([&] { runner::check_throws<std::invalid_argument>(throws_range); }),
              "expected the call to throw an exception of type std::invalid_argument, it threw an "
              "exception of type std::out_of_range: index 7 past 3");
    // The expected type need not be a class, and a call that returns normally gets its own
    // wording.
    EXPECT_EQ(failure_of([] { runner::check_throws<int>([] {}); }),
              "expected the call to throw an exception of type int, it returned");
    EXPECT_FALSE(failure_of([] { runner::check_no_throw([] {}); }));
    EXPECT_EQ(failure_of([&] { runner::check_no_throw(throws_range); }),
              "expected the call not to throw, it threw an exception of type std::out_of_range: "
              "index 7 past 3");
    // A failed check inside the call is no exception the test asked about: its own failure
    // stops the test.
    EXPECT_EQ(failure_of([] { runner::check_no_throw([] { runner::check_eq(1, 2); }); }),
              message("1", "2"));
    // Even where an exception is expected, a failed check inside the call comes through with its
    // own message instead of being reported as the wrong type.
    EXPECT_EQ(failure_of([] { runner::check_throws<int>([] { runner::check_eq(1, 2); }); }),
              message("1", "2"));
}

// Stands for a user type whose comparison itself fails, so that an expectation meets an exception
// before it has a result to report.
struct ThrowsOnCompare {
    bool operator==(const ThrowsOnCompare&) const { throw std::runtime_error("cannot compare"); }
};

TEST(RunnerExpect, ExpectationsRecordInOrderAndNeverThrow) {
    // Declared outside the block so that it outlives the scope that fills it and can be read
    // afterwards.
    runner::ExpectationLog log;
    {
        // Until the block ends, failed expectations on this thread of the test go into the log.
        const runner::ExpectationScope scope(log);
        runner::expect_eq(1, 1);
        runner::expect_eq(1, 2);
        RUNNER_EXPECT(1 > 2);
        // Its comparison throws; the expectation does not, and still fails.
        EXPECT_NO_THROW(runner::expect_eq(ThrowsOnCompare{}, ThrowsOnCompare{}));
        runner::expect_throws<std::runtime_error>([] {});
        // The check inside the call throws its failure; the expectation records that failure's own
        // message and lets the next statement run.
        runner::expect_no_throw([] { runner::check_lt(2, 1); });
    }
    // Of the six expectations above, expect_eq(1, 1) holds and leaves no record; the other five
    // each leave one.
    EXPECT_EQ(log.size(), 5u);
    const auto combined = log.combine(std::nullopt, 0);
    ASSERT_TRUE(combined);
    // Only the start is compared, because what follows "at" is the place of the expectation and
    // changes as this file is edited.
    EXPECT_TRUE(combined->message.starts_with("5 checks failed\n--- 1 of 5 at "))
        << combined->message;
    // Where the next search begins. Moving it to each match makes the loop check the order of the
    // messages as well as their presence.
    std::size_t at = 0;
    for (const char* expected :
         {"assertion `left == right` failed\n  left: 1\n right: 2", "assertion failed: 1 > 2",
          "its message could not be made",
          "expected the call to throw an exception of type std::runtime_error, it returned",
          "assertion `left < right` failed\n  left: 2\n right: 1"}) {
        const std::size_t found = combined->message.find(expected, at);
        EXPECT_NE(found, std::string::npos) << expected << " in order in\n" << combined->message;
        // A text that was not found leaves the position alone, so the remaining texts are still
        // looked for and reported.
        at = found == std::string::npos ? at : found;
    }
    // Outside any log the expectation is said on standard error, and nothing throws.
    EXPECT_NO_THROW(runner::expect_eq(1, 2));
}

TEST(RunnerContext, NotesJoinFailuresInTheirScopeOutermostFirst) {
    std::string input = "a b";
    {
        // The named variable is not copied, so it must outlive the note. The label prints bare,
        // while a std::string value prints in quotes.
        runner::context outer("parsing ", input);
        // A temporary is kept by value; an lvalue shows its value when the failure happens.
        runner::context inner("attempt ", 1 + 1, ", ", std::string("temp"));
        // Changed after the note was made: the message below must read "c", not the earlier "a b".
        input = "c";
        EXPECT_EQ(failure_of([] { runner::check_eq(1, 2); }),
                  message("1", "2") + "\ncontext: parsing \"c\"\ncontext: attempt 2, \"temp\"");
    }
    // Both notes ended with their block, so the same failure now carries no context lines.
    EXPECT_EQ(failure_of([] { runner::check_eq(1, 2); }), message("1", "2"));
}

// A `char` pointer or array is text: compared with a text by what it says, never by address, and
// a null one shows as null and fails, where reading it would crash the program.
TEST(RunnerChecks, CStringsCompareAsTheirText) {
    // Its buffer has a different address from any literal "abc", so a comparison of addresses
    // would fail the rows that expect equality.
    const std::string owned = "abc";
    const char* const null_text = nullptr;
    char mutable_text[] = "abc";
    // Has no terminating NUL, so reading must stop at the array's bound of 3; a search for the end
    // would run past it.
    const char unterminated[3] = {'a', 'b', 'c'};
    // Holds seven characters, but its c_str() is read up to the embedded NUL, which leaves "abc".
    const std::string with_nul = std::string("abc") + '\0' + "def";
    auto ne_message = [](std::string_view left, std::string_view right) {
        return "assertion `left != right` failed\n  left: " + std::string(left) +
               "\n right: " + std::string(right);
    };
    using runner::check_eq;
    using runner::check_ne;
    // The checks run while the table is being built, and each row keeps the resulting message.
    // Null equals null and nullptr but differs from the empty text: null against "" passes
    // check_ne and fails check_eq. In `+mutable_text` the plus turns the array into a pointer, so
    // that row compares two pointers.
    const struct {
        const char* label;
        std::optional<std::string> failure;
        std::optional<std::string> expected;  // nothing: the check passes
    } rows[] = {
        {"owned == literal", failure_of([&] { check_eq(owned.c_str(), "abc"); }), {}},
        {"literal == owned", failure_of([&] { check_eq("abc", owned.c_str()); }), {}},
        {"owned != literal", failure_of([&] { check_ne(owned.c_str(), "abc"); }),
         ne_message("\"abc\"", "\"abc\"")},
        {"array == view", failure_of([&] { check_eq(mutable_text, std::string_view("abc")); }), {}},
        {"two pointers", failure_of([&] { check_eq(+mutable_text, owned.c_str()); }), {}},
        {"array read to its end", failure_of([&] { check_eq(unterminated, "abc"); }), {}},
        {"read to the NUL", failure_of([&] { check_eq(with_nul.c_str(), "abc"); }), {}},
        {"differing texts", failure_of([&] { check_eq(owned.c_str(), "abd"); }),
         message("\"abc\"", "\"abd\"")},
        {"null == literal", failure_of([&] { check_eq(null_text, "abc"); }),
         message("null", "\"abc\"")},
        {"empty == null", failure_of([&] { check_eq(std::string(), null_text); }),
         message("\"\"", "null")},
        {"empty != null", failure_of([&] { check_ne(std::string(), null_text); }), {}},
        {"null == null", failure_of([&] { check_eq(null_text, null_text); }), {}},
        {"null != null", failure_of([&] { check_ne(null_text, null_text); }),
         ne_message("null", "null")},
        {"null == nullptr", failure_of([&] { check_eq(null_text, nullptr); }), {}},
        {"text == nullptr", failure_of([&] { check_eq(owned.c_str(), nullptr); }),
         message("\"abc\"", "null")},
        // The ordering checks read texts the same way; a null one comes before any text.
        {"ordered by text", failure_of([&] { runner::check_lt(owned.c_str(), "abd"); }), {}},
        {"null before empty", failure_of([&] { runner::check_gt(null_text, ""); }),
         "assertion `left > right` failed\n  left: null\n right: \"\""},
    };
    // Comparing the optionals covers both outcomes at once: passing where a failure was expected
    // is a mismatch, and so is a failure with the wrong text.
    for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected) << row.label;
}

// Tests registered with the macro, as a program using the runner writes them.
RUNNER_TEST(registered_second) {}
// Written out of name order on purpose of the test below, which expects registered_failing,
// registered_first, registered_second.
RUNNER_TEST(registered_first, .ignore = true, .ignore_message = "not today") {}
// Its body has to fail: the test below calls it directly and expects the failure to come out.
RUNNER_TEST(registered_failing, .should_fail = {runner::ShouldFail::Kind::yes}) {
    runner::check_eq(1, 2);
}

TEST(RunnerRegistration, TheMacroRegistersTestsInNameOrderWithTheirAttributes) {
    const auto tests = runner::registered_tests();
    // An assertion that stops the test, since the lines below index into the list. Another
    // RUNNER_TEST in this file changes the count and may shift the indices.
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_EQ(tests[0]->name, "registered_failing");
    EXPECT_EQ(tests[1]->name, "registered_first");
    EXPECT_EQ(tests[2]->name, "registered_second");

    EXPECT_TRUE(tests[1]->ignore);
    EXPECT_EQ(tests[1]->ignore_message, "not today");
    EXPECT_EQ(tests[0]->should_fail.kind, runner::ShouldFail::Kind::yes);
    // Compares the end alone, as the directories in front depend on how the compiler was given the
    // path.
    EXPECT_TRUE(std::string_view(tests[2]->source_file).ends_with("runner_checks_test.cpp"));
    EXPECT_GT(tests[2]->start_line, 0u);

    // The body runs through the test-case wrapper: a failed check surfaces as the stop.
    EXPECT_TRUE(tests[2]->function().ok());
    // Calling the function directly does not apply should_fail: the failure is thrown to the
    // caller although the test is marked as expected to fail.
    EXPECT_THROW(tests[0]->function(), runner::CheckFailure);
}

// The ways an expected failure is written after a test's name, read as RUNNER_TEST reads them.
// Checked at compile time: the attributes stay constant expressions, so registering a test
// allocates nothing.
using Kind = runner::ShouldFail::Kind;
// Taking a whole TestAttributes lets each assertion below write its braces just as the attributes
// after a test's name are written.
constexpr bool expects(const runner::TestAttributes& attributes, Kind kind,
                       std::string_view message) {
    return attributes.should_fail.kind == kind &&
           attributes.should_fail.expected_message == message;
}
// With nothing given, no failure is expected and the message is empty.
static_assert(expects({}, Kind::no, ""));
static_assert(expects({.should_fail = true}, Kind::yes, ""));
static_assert(expects({.should_fail = false}, Kind::no, ""));
// A literal must be taken as the expected message. Left to the built-in conversions it would decay
// to a pointer and then to the bool true, losing its text.
static_assert(expects({.should_fail = "overflow"}, Kind::yes_with_message, "overflow"));
static_assert(expects({.should_fail = std::string_view("over")}, Kind::yes_with_message, "over"));
static_assert(expects({.should_fail = {Kind::yes}}, Kind::yes, ""));
// Kind and message may also be spelled out together, with the same result as the bare literal.
static_assert(expects({.should_fail = {Kind::yes_with_message, "overflow"}}, Kind::yes_with_message,
                      "overflow"));
// Only a bool says yes or no: a number or a pointer set by mistake does not compile.
static_assert(!std::is_convertible_v<int, runner::ShouldFail>);
// A literal is accepted above while a plain pointer is refused, so a message held in a const char*
// has to be passed as a std::string_view.
static_assert(!std::is_convertible_v<const char*, runner::ShouldFail>);
static_assert(!std::is_convertible_v<std::nullptr_t, runner::ShouldFail>);

}  // namespace
