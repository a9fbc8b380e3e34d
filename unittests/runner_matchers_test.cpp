// Failures that say what was compared: RUNNER_CHECK and RUNNER_EXPECT taken apart at a top-level
// comparison, and the matchers of check_that. The message of each case, as a check and as an
// expectation; what is evaluated, and how often; and that a passing one allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "invoke/expectations.hpp"
#include "mirrel/runner/register.hpp"

namespace {
// Allocations made on a thread while it counts them.
thread_local bool counting = false;
// Shared by all threads, while the flag that enables counting belongs to one thread. The constant
// initializer makes it ready before any dynamic initialization, when operator new may already be
// called. Nothing resets it, so a reader has to take the difference of two loads.
std::atomic<long> allocations{0};
}  // namespace

// Replaces the global allocation function for the whole test program, so strings, vectors and
// std::function reach it through std::allocator or a plain new. The library's default operator
// new[] forwards here too. Over-aligned types go to the aligned overloads, which are not replaced,
// and stay uncounted.
void* operator new(std::size_t size) {
    // Relaxed order is enough: the count publishes no other data, and the test loads it on the
    // thread that did the counting.
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhaustion here; asking for one byte
    // gives a zero-sized request a real address.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    // This form of operator new may not return null, since callers use the result without testing
    // it.
    throw std::bad_alloc();
}
// Has to be replaced together with operator new: the memory came from malloc, so free must release
// it. A null pointer is fine, as free ignores it.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
// The sized form, which the compiler may choose when it knows the size of the object. The size
// goes unused because free needs the address alone.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

// A library with comparison templates of its own that take anything on their left.
namespace money {
// An aggregate, so Cents{left} in the operators below accepts either an integer that fits a long
// without narrowing or another Cents, which it copies.
struct Cents {
    long value;
};
// The signature accepts every left type and the requirement sits in the body. Choosing this
// template for a type that cannot initialize a Cents is therefore a hard compile error, not an
// overload quietly dropped.
template <class Left>
bool operator==(const Left& left, const Cents& right) {
    // For 300 == price the int becomes Cents{300}, and 300 is compared with 250.
    return Cents{left}.value == right.value;
}
// Being written out, this one is preferred for < over the rewritten form that <=> would offer.
template <class Left>
bool operator<(const Left& left, const Cents& right) {
    return Cents{left}.value < right.value;
}
// There is no operator>, so 200 > price is rewritten as (200 <=> price) > 0: 200 orders before
// 250, and the comparison is false. The deduced return type means that even asking for the type of
// such a comparison instantiates the body.
template <class Left>
auto operator<=>(const Left& left, const Cents& right) {
    return Cents{left}.value <=> right.value;
}
// Supplies the "250 cents" seen in the failure messages. It stands in the namespace of Cents,
// where argument-dependent lookup finds it.
std::string debug_repr(const Cents& cents) {
    return std::to_string(cents.value) + " cents";
}
}  // namespace money

namespace {

// A type whose != is not the negation of its ==: the check must call the one written.
struct Odd {
    bool operator==(const Odd&) const { return true; }
    // For two Odd values, a check that worked out a != b as !(a == b) would get false and fail;
    // calling this operator gives true.
    bool operator!=(const Odd&) const { return true; }
};

// Has no debug_repr, so a failure falls back to its bytes. The single 16-bit member leaves no
// padding: 0x0102 is expected as "02 01", low byte first, which holds on a little-endian machine.
struct Opaque {
    std::uint16_t bits;
    bool operator==(const Opaque&) const = default;
};

// Bit-fields cannot be bound to a non-const reference, and a const reference binds to a temporary
// copy. Operands such as flags.level therefore test that a check copes with values that have no
// address.
struct Flags {
    unsigned level : 3;
    bool on : 1;
};

// Defines no comparison, so the tests match it through its members: name as a data member, twice
// as a member function.
struct Row {
    std::string name;
    int size;
    int twice() const { return size * 2; }
};
// Renders the name and leaves out the size, so a message about twice() shows "Row x" and has to
// give the result separately.
std::string debug_repr(const Row& row) {
    return "Row " + row.name;
}

// A matcher of the user's own.
struct IsEven {
    // Any remainder but 0 is odd, including the -1 that a negative odd value gives.
    bool matches(int value) const { return value % 2 == 0; }
    // A phrase that has to read well after "expected:" and also inside a combination, as in "1 or
    // an even number". With no further explanation offered, the failure for 3 has no "because"
    // line.
    std::string describe() const { return "an even number"; }
};

// Takes an element of any type. In the pairing case it is a matcher that every element fits, yet
// which can serve just one of them.
struct IsAny {
    template <class T>
    bool matches(const T&) const {
        return true;
    }
    std::string describe() const { return "any"; }
};

// Runs the check and turns its outcome into a value: the message if it threw a CheckFailure,
// nullopt if it returned. Other exceptions pass through to the test, so a condition that was not
// short-circuited and threw out_of_range would not be mistaken for a failed check.
std::optional<std::string> failure_of(const std::function<void()>& check) {
    try {
        check();
    } catch (const runner::CheckFailure& failure) {
        return failure.message;
    }
    return std::nullopt;
}

// The message of the expectations recorded while `expect` ran (one failure reads as a check).
std::optional<std::string> expectations_of(const std::function<void()>& expect) {
    // Declared outside the inner block so that it outlives the scope that refers to it and can
    // still be read afterwards.
    runner::ExpectationLog log;
    {
        // The block ends this scope before the log is combined, so the recording covers expect()
        // and nothing later.
        const runner::ExpectationScope scope(log);
        expect();
    }
    const std::optional<runner::RaisedFailure> combined = log.combine(std::nullopt, 0);
    // An empty result means that no expectation failed, the same answer failure_of gives for a
    // check that holds.
    if (!combined) return std::nullopt;
    return combined->message;
}

// One condition in two forms, a check that throws and an expectation that is recorded, with the
// single message both must produce.
struct Case {
    const char* name;
    std::function<void()> check;
    std::function<void()> expect;
    const char* message;  // null: it holds
};

// Runs both forms of each case and holds them to the same text. The condition is evaluated once by
// each form, so a condition with side effects would not suit this table.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Names the case in any failure reported during this round of the loop; without it all
        // cases would point at the same EXPECT lines.
        SCOPED_TRACE(c.name);
        const std::optional<std::string> checked = failure_of(c.check);
        const std::optional<std::string> expected = expectations_of(c.expect);
        // Needs its own branch, since building a std::string from a null pointer is undefined.
        if (c.message == nullptr) {
            EXPECT_EQ(checked, std::nullopt);
            EXPECT_EQ(expected, std::nullopt);
        } else {
            // Comparing optionals lets a check that unexpectedly held show up as a mismatch, with
            // no empty optional dereferenced.
            EXPECT_EQ(checked, std::optional<std::string>(c.message));
            EXPECT_EQ(expected, std::optional<std::string>(c.message));
        }
    }
}

// The message comes first because the condition takes all remaining arguments, commas included.
// The lambdas capture by reference and run inside check_cases, so the locals they use must live
// until it returns. A macro inside the condition would be expanded before RUNNER_CHECK turns it
// into text, and the message would show the expansion; the cases use named constants.
#define CONDITION(message, ...)                                                              \
    Case {                                                                                   \
#__VA_ARGS__,                                                                        \
            [&] { RUNNER_CHECK(__VA_ARGS__); }, [&] { RUNNER_EXPECT(__VA_ARGS__); }, message \
    }

TEST(RunnerDecomposition, ShowsBothSidesOfATopLevelComparison) {
    const std::vector<int> sizes{1, 2};
    const int low = 3, high = 4;
    const int minus_one = -1;
    // With the built-in operators -1 would convert to 4294967295, making minus_one == all_ones
    // true and minus_one < zero false. The cases expect the opposite of both.
    const unsigned all_ones = UINT_MAX, zero = 0;
    const std::string name = "abc";
    // Owns its own buffer, so copy.c_str() and the literal "abc" are different addresses with
    // equal text: comparing pointers would fail the case that must hold.
    const std::string copy = name;
    const char* const null_text = nullptr;
    const std::string report = "Receipt\nbread 2.10\napples 3.00\nmilk 0.95\n";
    const std::string other_report = "Receipt\nbread 2.10\napples 4.00\nmilk 0.95\n";
    const std::vector<int> long_left{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
    std::vector<int> long_right = long_left;
    // Changes 100 to 101 after nine equal elements, which gives the expected "first difference at
    // index 9" with both lengths still 13.
    long_right[9] = 101;
    const Opaque opaque{0x0102}, other_opaque{0x0304};
    // A pointer compares with 0 only while that 0 is a literal; once copied into an int variable
    // it is no longer a null pointer constant, and the comparison would not compile.
    const int* const nowhere = nullptr;
    const Flags flags{1, true};
    // 3 & 4 is 0, binary 011 against 100, so the case fails and has no comparison whose sides
    // could be shown.
    const int mask = 4;
    // A wanted message, or nullptr for a condition that holds, precedes each condition. The texts
    // are exact, down to the two spaces before "left" and "right".
    check_cases({
        CONDITION("assertion failed: sizes.size() == 3\n  left: 2\n  right: 3", sizes.size() == 3),
        CONDITION("assertion failed: sizes.size() != 2\n  left: 2\n  right: 2", sizes.size() != 2),
        CONDITION("assertion failed: high < low\n  left: 4\n  right: 3", high < low),
        CONDITION("assertion failed: high <= low\n  left: 4\n  right: 3", high <= low),
        CONDITION("assertion failed: low > high\n  left: 3\n  right: 4", low > high),
        CONDITION("assertion failed: low >= high\n  left: 3\n  right: 4", low >= high),
        CONDITION(nullptr, low + 1 == high),
        // Integers of mixed signedness by value, where the built-in operator would not.
        CONDITION("assertion failed: minus_one == all_ones\n  left: -1\n  right: 4294967295",
                  minus_one == all_ones),
        CONDITION(nullptr, minus_one < zero),
        // C strings as text, never by address; a null one is no text.
        CONDITION(nullptr, copy.c_str() == name),
        CONDITION(nullptr, copy.c_str() == "abc"),
        CONDITION("assertion failed: name.c_str() != \"abc\"\n  left: \"abc\"\n  right: \"abc\"",
                  name.c_str() != "abc"),
        CONDITION("assertion failed: null_text == \"abc\"\n  left: null\n  right: \"abc\"",
                  null_text == "abc"),
        CONDITION("assertion failed: \"abd\" < name\n  left: \"abd\"\n  right: \"abc\"",
                  "abd" < name),
        // Where two unequal values differ, as check_eq shows it.
        CONDITION("assertion failed: report == other_report\n"
                  "  left: \"Receipt\\nbread 2.10\\napples 3.00\\nmilk 0.95\\n\"\n"
                  "  right: \"Receipt\\nbread 2.10\\napples 4.00\\nmilk 0.95\\n\"\n"
                  " diff (- left, + right):\n"
                  "@@ -1,4 +1,4 @@\n"
                  "  Receipt\n"
                  "  bread 2.10\n"
                  "- apples 3.00\n"
                  "+ apples 4.00\n"
                  "  milk 0.95",
                  report == other_report),
        CONDITION("assertion failed: long_left == long_right\n"
                  "  left: [10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130]\n"
                  "  right: [10, 20, 30, 40, 50, 60, 70, 80, 90, 101, 110, 120, 130]\n"
                  " first difference at index 9: left 100, right 101\n"
                  " lengths: left 13, right 13",
                  long_left == long_right),
        // A value without a rendering is shown by its bytes; a pointer with a literal zero.
        CONDITION("assertion failed: opaque == other_opaque\n"
                  "  left: <2-byte object 02 01>\n  right: <2-byte object 04 03>",
                  opaque == other_opaque),
        CONDITION("assertion failed: nowhere != 0\n  left: null\n  right: 0", nowhere != 0),
        CONDITION("assertion failed: flags.level == 2\n  left: 1\n  right: 2", flags.level == 2),
        CONDITION(nullptr, flags.on),
        CONDITION(nullptr, (low <=> high) < 0),
        // No top-level comparison: the text alone, as written. && short-circuits (at(5) throws).
        CONDITION("assertion failed: sizes.empty()", sizes.empty()),
        CONDITION("assertion failed: sizes.empty() && sizes.at(5) == 1",
                  sizes.empty() && sizes.at(5) == 1),
        CONDITION("assertion failed: !(sizes.size() == 2)", !(sizes.size() == 2)),
        CONDITION("assertion failed: low & mask", low & mask),
        CONDITION("assertion failed: sizes.size() == 2 && low == high",
                  sizes.size() == 2 && low == high),
        CONDITION(nullptr, sizes.size() == 3 || low == 3),
    });
}

// The operands count their own calls, so a second evaluation would show both in the totals and in
// the printed values.
TEST(RunnerDecomposition, CallsTheOperatorAsWrittenAndEvaluatesEachOperandOnce) {
    const Odd a, b;
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(a != b); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(a == b); }), std::nullopt);

    int lefts = 0, rights = 0;
    // Returns the number of calls so far, so each message also tells which call produced the
    // value.
    const auto left = [&] { return ++lefts; };
    const auto right = [&] { return ++rights; };
    // The first calls give 1 and 1 + 5 = 6.
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(left() == right() + 5); }),
              "assertion failed: left() == right() + 5\n  left: 1\n  right: 6");
    EXPECT_EQ(lefts + rights, 2);
    // The second calls give 2 and 2 + 1 = 3, so 2 > 3 fails.
    EXPECT_EQ(expectations_of([&] { RUNNER_EXPECT(left() > right() + 1); }),
              "assertion failed: left() > right() + 1\n  left: 2\n  right: 3");
    EXPECT_EQ(lefts + rights, 4);
    // A temporary on either side lives until the failure is shown.
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(std::to_string(left()) == std::string("x")); }),
              "assertion failed: std::to_string(left()) == std::string(\"x\")\n"
              "  left: \"3\"\n  right: \"x\"");
}

TEST(RunnerDecomposition, LeavesALibrarysOwnComparisonTemplatesToItsValues) {
    const money::Cents price{250};
    // The library's templates take any left operand, the runner's capture among them: they must
    // not be chosen for it (the call would not compile), only for the comparison as written.
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(250 == price); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(300 == price); }),
              "assertion failed: 300 == price\n  left: 300\n  right: 250 cents");
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(300 < price); }),
              "assertion failed: 300 < price\n  left: 300\n  right: 250 cents");
    // Served by <=>, as the library has no operator>; the message must still show the > that was
    // written.
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK(200 > price); }),
              "assertion failed: 200 > price\n  left: 200\n  right: 250 cents");
    // Here the left operand is itself a Cents, which the templates also accept.
    EXPECT_EQ(expectations_of([&] { RUNNER_EXPECT(price == price); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { runner::check_that(250, runner::eq(price)); }), std::nullopt);
    // A plain value in the matcher's place works as an equality, and is described by its
    // debug_repr.
    EXPECT_EQ(failure_of([&] { runner::check_that(251, price); }),
              "the value did not match\n  expected: 250 cents\n    actual: 251");
}

// Calls the functions and not the macros, so no expression text is available and messages begin
// "the value did not match". The value expression is evaluated anew in each lambda.
#define THAT(message, value, ...)                                                   \
    Case {                                                                          \
#value " against " #__VA_ARGS__, [&] { runner::check_that(value, __VA_ARGS__); }, \
            [&] { runner::expect_that(value, __VA_ARGS__); }, message \
    }

// Each text fixes the description of a matcher, the rendered value and, where there is one, the
// reason. The same matchers are also nested, so their descriptions have to fit inside one another.
TEST(RunnerMatchers, SayWhatWasExpectedAndWhyTheValueIsNotIt) {
    using namespace runner;
    // A regular expression must match the whole text: "w.*d" fails although "world" is part of it,
    // while "h.* w.*d" holds.
    const std::string text = "hello world";
    const char* const c_text = "hello";
    const char* const null_text = nullptr;
    // For [7, 5, 3] both the matcher 3 and the element 2 are left over, and the matcher is the one
    // reported. For [> 4, > 4, > 6] each matcher has a taker, so the element 2 is named. For [5,
    // 5, any] the elements 2 and 7 both need the last matcher, so no pairing exists.
    const std::vector<int> numbers{5, 2, 7};
    const std::vector<std::string> names{"A", "C"};
    // Iterates in key order as pairs, so elements_are can name its entries by index: element 1 is
    // ("b", 2).
    const std::map<std::string, int> counts{{"a", 1}, {"b", 2}};
    // twice() gives 2 and 4, so "every result > 2" already fails at element 0.
    const std::vector<Row> rows{{"x", 1}, {"y", 2}};
    const std::string report = "one\ntwo\nthree\n";
    // near(2.0, 0.1) sees 2.5 off by 0.5. The relative difference is 0.5 / 2.5 = 0.2, taken
    // against the larger value; against 2.0 it would be 0.25. When the number of elements is
    // wrong, elements_are gives that as the reason, even where element 0 does not match either.
    check_cases({
        THAT("the value did not match\n  expected: 3\n    actual: 2", 2, eq(3)),
        THAT("the value did not match\n  expected: 3\n    actual: 2", 2, 3),
        THAT("the value did not match\n  expected: not 2\n    actual: 2", 2, ne(2)),
        THAT("the value did not match\n  expected: < 2\n    actual: 2", 2, lt(2)),
        THAT("the value did not match\n  expected: <= 1\n    actual: 2", 2, le(1)),
        THAT("the value did not match\n  expected: > 2\n    actual: 2", 2, gt(2)),
        THAT("the value did not match\n  expected: >= 3\n    actual: 2", 2, ge(3)),
        THAT("the value did not match\n  expected: 4294967295\n    actual: -1", -1, eq(UINT_MAX)),
        THAT(nullptr, -1, lt(0u)),
        THAT("the value did not match\n  expected: a value within 0.1 of 2.0\n    actual: 2.5\n"
             "   because: it differs by 0.5",
             2.5, near(2.0, 0.1)),
        THAT("the value did not match\n  expected: a value within a relative 0.1 of 2.0\n"
             "    actual: 2.5\n   because: it differs by 0.5, a relative 0.2",
             2.5, near_relative(2.0, 0.1)),
        THAT(nullptr, 1e300 * 1.0000000001, near_relative(1e300, 1e-9)),
        THAT("the value did not match\n  expected: a text containing \"abc\"\n"
             "    actual: \"hello world\"",
             text, contains("abc")),
        THAT(nullptr, c_text, contains("ell")),
        THAT(nullptr, text, contains('w')),
        THAT("the value did not match\n  expected: a range with an element that is > 7\n"
             "    actual: [5, 2, 7]",
             numbers, contains(gt(7))),
        THAT(nullptr, names, contains("C")),
        THAT("the value did not match\n  expected: a text starting with \"world\"\n"
             "    actual: \"hello world\"",
             text, starts_with("world")),
        THAT("the value did not match\n  expected: a text ending with \"hello\"\n"
             "    actual: \"hello world\"",
             text, ends_with("hello")),
        THAT("the value did not match\n"
             "  expected: a text matching the regular expression \"w.*d\"\n"
             "    actual: \"hello world\"",
             text, matches_regex("w.*d")),
        THAT(nullptr, text, matches_regex("h.* w.*d")),
        THAT("the value did not match\n  expected: a text matching the regular expression \"x\"\n"
             "    actual: null",
             null_text, matches_regex("x")),
        THAT("the value did not match\n  expected: an empty range\n    actual: [5, 2, 7]\n"
             "   because: it has 3 elements",
             numbers, is_empty()),
        THAT("the value did not match\n  expected: an empty text\n    actual: \"hello\"", c_text,
             is_empty()),
        THAT("the value did not match\n  expected: a range whose size is 2\n"
             "    actual: [5, 2, 7]\n   because: its size is 3",
             numbers, has_size(2)),
        THAT(nullptr, text, has_size(gt(10))),
        THAT("the value did not match\n  expected: a range whose elements are [\"A\", \"B\"]\n"
             "    actual: [\"A\", \"C\"]\n   because: element 1 is \"C\"",
             names, elements_are("A", "B")),
        THAT("the value did not match\n  expected: a range whose elements are [5, 2]\n"
             "    actual: [5, 2, 7]\n   because: it has 3 elements",
             numbers, elements_are(5, 2)),
        THAT("the value did not match\n"
             "  expected: a range whose elements are, in any order, [7, 5, 3]\n"
             "    actual: [5, 2, 7]\n   because: no element is 3",
             numbers, unordered_elements_are(7, 5, 3)),
        THAT("the value did not match\n"
             "  expected: a range whose elements are, in any order, [> 4, > 4, > 6]\n"
             "    actual: [5, 2, 7]\n   because: element 1 is 2, which none of them is",
             numbers, unordered_elements_are(gt(4), gt(4), gt(6))),
        // Each matcher could take an element, but no pairing gives every element one.
        THAT("the value did not match\n"
             "  expected: a range whose elements are, in any order, [5, 5, any]\n"
             "    actual: [5, 2, 7]\n"
             "   because: no pairing gives each element a matcher of its own",
             numbers, unordered_elements_are(5, 5, IsAny{})),
        THAT(nullptr, numbers, unordered_elements_are(gt(6), lt(3), 5)),
        THAT("the value did not match\n  expected: a range whose every element is > 3\n"
             "    actual: [5, 2, 7]\n   because: element 1 is 2",
             numbers, each(gt(3))),
        THAT("the value did not match\n  expected: > 1 and < 4\n    actual: 5\n"
             "   because: it is not < 4",
             5, all_of(gt(1), lt(4))),
        THAT("the value did not match\n  expected: 1 or an even number\n    actual: 5", 5,
             any_of(1, IsEven{})),
        THAT("the value did not match\n  expected: not a text containing \"world\"\n"
             "    actual: \"hello world\"",
             text, not_(contains("world"))),
        THAT("the value did not match\n"
             "  expected: a range with an element that is a pair whose first is \"b\" and whose "
             "second is > 2\n"
             "    actual: {\"a\": 1, \"b\": 2}",
             counts, contains(pair("b", gt(2)))),
        THAT("the value did not match\n"
             "  expected: a range whose elements are [a pair whose first is \"a\" and whose "
             "second is 1, a pair whose first is \"b\" and whose second is 3]\n"
             "    actual: {\"a\": 1, \"b\": 2}\n"
             "   because: element 1 is (\"b\", 2), its second is 2",
             counts, elements_are(pair("a", 1), pair("b", 3))),
        THAT("the value did not match\n"
             "  expected: a range whose elements are [a value whose member is \"x\", a value "
             "whose name is \"z\"]\n"
             "    actual: [Row x, Row y]\n"
             "   because: element 1 is Row y, its name is \"y\"",
             rows, elements_are(field(&Row::name, "x"), field("name", &Row::name, eq("z")))),
        THAT("the value did not match\n  expected: a range whose every element is a value whose "
             "result is > 2\n"
             "    actual: [Row x, Row y]\n   because: element 0 is Row x, its result is 2",
             rows, each(field(&Row::twice, gt(2)))),
        THAT("the value did not match\n  expected: an even number\n    actual: 3", 3, IsEven{}),
        THAT("the value did not match\n  expected: a range whose elements are [an even number]\n"
             "    actual: [5, 2, 7]\n   because: it has 3 elements",
             numbers, elements_are(IsEven{})),
        // An equality of long texts adds the line diff, the value on the left.
        THAT("the value did not match\n  expected: \"one\\n2\\nthree\\n\"\n"
             "    actual: \"one\\ntwo\\nthree\\n\"\n"
             " diff (- left, + right):\n@@ -1,3 +1,3 @@\n  one\n- two\n+ 2\n  three",
             report, "one\n2\nthree\n"),
    });
}

// The macros put the expression's own text in backquotes where the functions say "the value".
TEST(RunnerMatchers, NameTheValueAsWrittenInTheMacros) {
    const std::vector<int> numbers{5, 2, 7};
    EXPECT_EQ(failure_of([&] { RUNNER_CHECK_THAT(numbers, runner::has_size(2)); }),
              "`numbers` did not match\n  expected: a range whose size is 2\n"
              "    actual: [5, 2, 7]\n   because: its size is 3");
    // The front element is 5, and > is strict, so the equal value fails.
    EXPECT_EQ(expectations_of([&] { RUNNER_EXPECT_THAT(numbers.front(), runner::gt(5)); }),
              "`numbers.front()` did not match\n  expected: > 5\n    actual: 5");
    // The check stops at its first failure; the expectations go on and are all reported.
    EXPECT_EQ(expectations_of([&] {
                  // 5 against 1 and 7 against 3 fail, while 2 against 2 holds, hence a count of
                  // two. Two or more failures get a heading, and the 16 characters compared are
                  // exactly that line with its newline; what follows it is not compared.
                  RUNNER_EXPECT_THAT(numbers[0], 1);
                  runner::expect_that(numbers[1], 2);
                  RUNNER_EXPECT_THAT(numbers[2], 3);
              })
                  .value_or("")
                  .substr(0, 16),
              "2 checks failed\n");
}

// Comparing a literal by address would make these matches depend on where the compiler puts its
// strings. They must hold by content, for a bare value as well as inside eq and the element
// matchers.
TEST(RunnerMatchers, CStringsCompareAsTextInsideMatchers) {
    using namespace runner;
    const std::string abc = "abc";
    const std::vector<std::string> names{"A", "B"};
    const char* const null_text = nullptr;
    EXPECT_EQ(failure_of([&] { check_that(abc, eq("abc")); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { check_that(abc.c_str(), "abc"); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { check_that(names, elements_are("A", "B")); }), std::nullopt);
    EXPECT_EQ(failure_of([&] { check_that(names, unordered_elements_are("B", "A")); }),
              std::nullopt);
    // A null pointer has no text to read: the matcher must fail and show null, not dereference it.
    EXPECT_EQ(failure_of([&] { check_that(null_text, eq("abc")); }),
              "the value did not match\n  expected: \"abc\"\n    actual: null");
    // Since a null is no text, contains does not match it, and the negation therefore holds.
    EXPECT_EQ(failure_of([&] { check_that(null_text, not_(contains(""))); }), std::nullopt);
}

// Passing checks and matchers allocate nothing (the matchers here hold no text of their own).
TEST(RunnerDecomposition, PassingChecksAllocateNothing) {
    using namespace runner;
    // Long enough to need the heap, so a check that copied an operand, or built a std::string from
    // left.c_str(), would be counted.
    const std::string left = "a longer text than fits a small string";
    const std::string right = left;
    const std::vector<std::string> names{"ann", "bob"};
    const std::map<std::string, int> counts{{"a", 1}, {"b", 2}};
    const std::vector<Row> rows{{"x", 1}, {"y", 2}};
    const int three = 3;
    // Taken after the fixtures are built, as a baseline for the total that is never reset.
    const long allocated_before = allocations.load();
    // From here to the reset, any allocation on this thread counts, so the checks are written out
    // directly and not wrapped in a std::function as in the other tests.
    counting = true;
    RUNNER_CHECK(three == 3);
    RUNNER_CHECK(left == right);
    RUNNER_CHECK(left.c_str() == right);
    RUNNER_EXPECT(three < 4u);
    check_that(three, eq(3));
    check_that(left, right);  // eq(right) would hold a copy of the text: made by the caller
    expect_that(left, contains("text"));
    check_that(names, elements_are("ann", starts_with("b")));
    // Given in the opposite order to the elements, so the pairing has to search, and must do so
    // without heap memory.
    check_that(names, unordered_elements_are("bob", "ann"));
    check_that(names, each(not_(is_empty())));
    check_that(counts, contains(pair("b", gt(1))));
    // The second row has size 2, so twice() is 4 and both member matchers hold.
    check_that(rows, elements_are(field(&Row::name, "x"), field(&Row::twice, 4)));
    check_that(2.5, all_of(near(2.5, 1e-9), near_relative(2.5, 1e-9)));
    // Switched off before the assertion, so that googletest's own allocations stay out of the
    // count.
    counting = false;
    EXPECT_EQ(allocations.load() - allocated_before, 0);
}

}  // namespace
