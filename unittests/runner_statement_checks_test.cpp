// Checks on statements that must throw or must not: each verdict and its exact message, the
// statement run once, a failed check inside the statement kept as that check's failure, and the
// expectations recording instead of stopping.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "invoke/expectations.hpp"
#include "mirrel/runner/register.hpp"
#include "support/failure_of.hpp"

namespace {

// The text becomes the whole of `what()`, so the rows below can quote it exactly in the messages
// they expect.
void throws_invalid(std::string_view text) {
    throw std::invalid_argument(std::string(text));
}
// Serves both as a statement, `returns()`, and as a callable handed over by name.
void returns() {}
// Has no std::exception base and so no `what()`: a check on the message can only report its type.
struct NotAnError {};

// A matcher of the shape a user writes: what it accepts and how it says so.
struct MentionsEmpty {
    bool matches(std::string_view text) const { return text.find("empty") != std::string::npos; }
    // Printed after "expected: " when the matcher refuses, in the place where a plain text would
    // stand in quotes.
    std::string describe() const { return "a text mentioning \"empty\""; }
};

TEST(StatementChecks, EachVerdictAndItsMessage) {
    // One check and its outcome: `failure` is the exact message, or nothing when the check must
    // pass. `run` is a plain function pointer, so the lambdas in the table cannot capture.
    struct Case {
        const char* what;
        std::optional<std::string> failure;
        std::optional<std::string> (*run)();
    };
    const Case cases[] = {
        {"throws, anything", std::nullopt,
         [] { return failure_of([] { RUNNER_CHECK_THROWS(throw NotAnError{}); }); }},
        {"throws, but returned", "expected `returns()` to throw an exception, it returned",
         [] { return failure_of([] { RUNNER_CHECK_THROWS(returns()); }); }},
        {"throws a base of what it threw", std::nullopt,
         [] {
             // std::logic_error is a base of std::invalid_argument, and a base is enough for the
             // type to match.
             return failure_of(
                 [] { RUNNER_CHECK_THROWS_AS(throws_invalid("x"), std::logic_error); });
         }},
        {"throws another type",
         "expected `throws_invalid(\"x\")` to throw an exception of type std::out_of_range, it "
         "threw an exception of type std::invalid_argument: x",
         [] {
             // Both types derive from std::logic_error, but neither from the other, so this is a
             // mismatch; the message gives both types and the text thrown.
             return failure_of(
                 [] { RUNNER_CHECK_THROWS_AS(throws_invalid("x"), std::out_of_range); });
         }},
        {"a text is the whole message", std::nullopt,
         [] {
             return failure_of(
                 [] { RUNNER_CHECK_THROWS_WITH(throws_invalid("empty input"), "empty input"); });
         }},
        {"a text is not a part of it",
         "`throws_invalid(\"empty input\")` threw an exception whose message does not match\n"
         "   message: \"empty input\"\n"
         "  expected: \"empty\"",
         [] {
             // "empty" begins the message but is not all of it. A plain text is compared whole; a
             // partial match takes a matcher, as in the rows with `runner::contains`.
             return failure_of(
                 [] { RUNNER_CHECK_THROWS_WITH(throws_invalid("empty input"), "empty"); });
         }},
        {"a matcher", std::nullopt,
         [] {
             return failure_of([] {
                 RUNNER_CHECK_THROWS_WITH_AS(throws_invalid("empty input"), std::invalid_argument,
                                             MentionsEmpty{});
             });
         }},
        {"a matcher that refuses",
         "`throws_invalid(\"no input\")` threw an exception of type std::invalid_argument whose "
         "message does not match\n"
         "   message: \"no input\"\n"
         "  expected: a text mentioning \"empty\"",
         [] {
             return failure_of([] {
                 // The type is right and only the text is refused. The failure names the type
                 // here, which the form without a type does not do.
                 RUNNER_CHECK_THROWS_WITH_AS(throws_invalid("no input"), std::invalid_argument,
                                             MentionsEmpty{});
             });
         }},
        {"an exception without a message",
         "`throw NotAnError{}` threw an exception whose message does not match\n"
         "   message: none, an exception of type (anonymous namespace)::NotAnError\n"
         "  expected: \"x\"",
         [] { return failure_of([] { RUNNER_CHECK_THROWS_WITH(throw NotAnError{}, "x"); }); }},
        {"a matcher of the kit", std::nullopt,
         [] {
             return failure_of([] {
                 RUNNER_CHECK_THROWS_WITH(throws_invalid("empty input"), runner::contains("empty"));
             });
         }},
        {"a matcher of the kit that refuses",
         "`throws_invalid(\"no input\")` threw an exception whose message does not match\n"
         "   message: \"no input\"\n"
         "  expected: a text containing \"empty\"",
         [] {
             return failure_of([] {
                 RUNNER_CHECK_THROWS_WITH(throws_invalid("no input"), runner::contains("empty"));
             });
         }},
        {"does not throw", std::nullopt,
         [] { return failure_of([] { RUNNER_CHECK_NOTHROW(returns()); }); }},
        {"does throw",
         "expected `throws_invalid(\"x\")` not to throw, it threw an exception of type "
         "std::invalid_argument: x",
         [] { return failure_of([] { RUNNER_CHECK_NOTHROW(throws_invalid("x")); }); }},
        {"a call, anything", std::nullopt,
         [] { return failure_of([] { runner::check_throws([] { throw 1; }); }); }},
        {"a call that returned", "expected `the call` to throw an exception, it returned",
         [] { return failure_of([] { runner::check_throws(returns); }); }},
    };
    for (const Case& c : cases) {
        // Two optionals are equal when both are empty or both hold the same text, so an unexpected
        // pass, an unexpected failure and a changed message all show up here.
        EXPECT_EQ(c.run(), c.failure) << c.what;
    }
}

TEST(StatementChecks, RunTheStatementOnceAndKeepAFailedCheckInsideIt) {
    int runs = 0;
    // The extra parentheses keep the comma from splitting the macro's argument in two. The
    // statement counts itself and then throws, so evaluating it twice would leave `runs` at 2.
    RUNNER_CHECK_THROWS((++runs, throws_invalid("x")));
    EXPECT_EQ(runs, 1);
    // The check inside failed: that failure is the one reported, not "it threw CheckFailure".
    EXPECT_EQ(failure_of([] { RUNNER_CHECK_THROWS(runner::check_eq(1, 2)); }),
              "assertion `left == right` failed\n  left: 1\n right: 2");
}

TEST(StatementChecks, ExpectationsRecordAndTheTestGoesOn) {
    // Declared outside the block, so it can still be read once the scope has ended.
    runner::ExpectationLog log;
    {
        // While this lives, failed expectations go into `log` rather than ending the test.
        const runner::ExpectationScope scope(log);
        RUNNER_EXPECT_THROWS(returns());
        RUNNER_EXPECT_THROWS_AS(throws_invalid("x"), std::out_of_range);
        RUNNER_EXPECT_THROWS_WITH(throws_invalid("x"), "y");
        // The only one of the six that holds: type and text both match, so it records nothing.
        RUNNER_EXPECT_THROWS_WITH_AS(throws_invalid("x"), std::invalid_argument, "x");
        RUNNER_EXPECT_NOTHROW(throws_invalid("x"));
        // The callable form, given the function itself instead of a statement.
        runner::expect_throws(returns);
    }
    // Six expectations less the one that holds. Getting here at all shows that none of the five
    // failures left the block as an exception.
    EXPECT_EQ(log.size(), 5u);
}

}  // namespace
