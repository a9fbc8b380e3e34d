#pragma once

// Checks beyond equality, and the expectations: each `check_X` stops the test when it fails, its
// `expect_X` twin records the failure and lets the test go on (the test fails at its end, with
// every failed expectation in its report, in order, each with its place). An expectation never
// throws, so it may stand in a destructor, where a test's clean-up runs.
//
//     runner::check_lt(used, capacity);            // stops the test
//     runner::expect_near(mean, 2.5, 1e-9);        // the test goes on
//     RUNNER_EXPECT(queue.empty());                // the condition's text in the failure

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "mirrel/runner/compare.hpp"
#include "mirrel/runner/matchers.hpp"
#include "mirrel/runner/repr.hpp"
#include "mirrel/runner/source_location.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {
namespace detail {

// Keeps a failed expectation for the test running on this thread (or, in a test's own child
// process, on any thread); the test fails when it ends.
void record_expectation(std::string message, SourceLocation location) noexcept;
// An expectation that failed, or threw, before its message could be made: the test still fails.
void record_unwritten_expectation(SourceLocation location) noexcept;
// A check that failed inside a call an expectation made: kept as it is, notes and all.
void record_failed_check(CheckFailure&& failure) noexcept;

// Runs a verdict (the failure's message, or nothing when the check holds) as a check.
template <class Verdict>
void check_with(Verdict&& verdict, SourceLocation location) {
    if (std::optional<std::string> failure = verdict()) fail(std::move(*failure), location);
}

// The same as an expectation: nothing escapes, not even from a comparison that throws.
template <class Verdict>
void expect_with(Verdict&& verdict, SourceLocation location) noexcept {
#if defined(__cpp_exceptions)
    try {
#endif
        if (std::optional<std::string> failure = verdict()) {
            record_expectation(std::move(*failure), location);
        }
#if defined(__cpp_exceptions)
    } catch (CheckFailure& inner) {
        // A check failed inside the call an expectation made: that failure is the one to show.
        record_failed_check(std::move(inner));
    } catch (...) {
        record_unwritten_expectation(location);
    }
#endif
}

template <class Left, class Right>
std::optional<std::string> lt_verdict(const Left& left, const Right& right) {
    if (less(left, right)) return std::nullopt;
    return comparison_failure("<", left, right);
}
template <class Left, class Right>
std::optional<std::string> le_verdict(const Left& left, const Right& right) {
    if (!less(right, left)) return std::nullopt;
    return comparison_failure("<=", left, right);
}
template <class Left, class Right>
std::optional<std::string> gt_verdict(const Left& left, const Right& right) {
    if (less(right, left)) return std::nullopt;
    return comparison_failure(">", left, right);
}
template <class Left, class Right>
std::optional<std::string> ge_verdict(const Left& left, const Right& right) {
    if (!less(left, right)) return std::nullopt;
    return comparison_failure(">=", left, right);
}

template <std::floating_point Value>
std::optional<std::string> near_verdict(Value left, Value right, Value tolerance) {
    // Equal infinities are near; NaN is near nothing, itself included.
    if (left == right || std::fabs(left - right) <= tolerance) return std::nullopt;
    return "assertion `|left - right| <= tolerance` failed\n      left: " + repr(left) +
           "\n     right: " + repr(right) + "\ndifference: " + repr(std::fabs(left - right)) +
           "\n tolerance: " + repr(tolerance);
}

// The representable values of Value in order, as unsigned integers: -0 and +0 meet in the middle,
// so the distance of two values is the number of steps between them.
template <std::floating_point Value>
auto ordered_bits(Value value) {
    using Bits = std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint64_t>;
    const Bits bits = std::bit_cast<Bits>(value);
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    return (bits & sign) ? Bits(sign - (bits & ~sign)) : Bits(sign + bits);
}

template <std::floating_point Value>
std::uint64_t ulp_distance(Value left, Value right) {
    const auto a = ordered_bits(left);
    const auto b = ordered_bits(right);
    return a > b ? a - b : b - a;
}

template <std::floating_point Value>
std::optional<std::string> ulps_verdict(Value left, Value right, std::uint64_t max_ulps) {
    if (!std::isnan(left) && !std::isnan(right) && ulp_distance(left, right) <= max_ulps) {
        return std::nullopt;
    }
    std::string distance = std::isnan(left) || std::isnan(right)
                               ? std::string("none (NaN)")
                               : std::to_string(ulp_distance(left, right));
    return "assertion `left and right at most " + std::to_string(max_ulps) +
           " representable values apart` failed\n    left: " + repr(left) +
           "\n   right: " + repr(right) + "\ndistance: " + distance;
}

#if defined(__cpp_exceptions)
// The readable name of a type, and what the exception being handled is ("TYPE: WHAT").
std::string type_name(const std::type_info& type);
std::string current_exception_description();

template <class Expected, class Callable>
std::optional<std::string> throws_verdict(Callable&& callable, const char* must_contain) {
    // Named only when the check fails: a passing check allocates nothing.
    const auto wanted = [] { return "an exception of type " + type_name(typeid(Expected)); };
    try {
        std::forward<Callable>(callable)();
    } catch (const Expected& error) {
        if (must_contain == nullptr) return std::nullopt;
        std::string_view what;
        if constexpr (std::is_base_of_v<std::exception, Expected>) what = error.what();
        if (what.find(must_contain) != std::string_view::npos) return std::nullopt;
        return "the call threw " + wanted() +
               " whose message does not contain the expected text\n" +
               "            message: " + repr(what) +
               "\nexpected to contain: " + repr(std::string_view(must_contain));
    } catch (const CheckFailure&) {
        throw;  // a check failed inside the call: not the exception asked about
    } catch (...) {
        return "expected the call to throw " + wanted() + ", it threw " +
               current_exception_description();
    }
    return "expected the call to throw " + wanted() + ", it returned";
}

template <class Callable>
std::optional<std::string> no_throw_verdict(Callable&& callable) {
    try {
        std::forward<Callable>(callable)();
    } catch (const CheckFailure&) {
        throw;
    } catch (...) {
        return "expected the call not to throw, it threw " + current_exception_description();
    }
    return std::nullopt;
}
#endif

}  // namespace detail

// Ordering, with both values shown on failure. check_eq and check_ne are in test.hpp.
template <class Left, class Right>
requires detail::ordered<Left, Right>
void check_lt(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::lt_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Right, Left>
void check_le(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::le_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Right, Left>
void check_gt(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::gt_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Left, Right>
void check_ge(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::ge_verdict(left, right); }, location);
}

// |left - right| <= tolerance: an absolute tolerance, for values near a known scale or near zero.
template <std::floating_point Value>
void check_near(std::type_identity_t<Value> left, Value right,
                std::type_identity_t<Value> tolerance,
                SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::near_verdict(left, right, tolerance); }, location);
}

// At most `max_ulps` representable values apart: equal up to rounding, at any magnitude. Four
// steps absorb the rounding of a few operations; across zero prefer check_near.
template <std::floating_point Value>
void check_near_ulps(std::type_identity_t<Value> left, Value right, std::uint64_t max_ulps = 4,
                     SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::ulps_verdict(left, right, max_ulps); }, location);
}

#if defined(__cpp_exceptions)
// The call throws an Expected (or a type derived from it); with a text, its what() contains it.
template <class Expected, class Callable>
void check_throws(Callable&& callable, const char* must_contain = nullptr,
                  SourceLocation location = SourceLocation::current()) {
    detail::check_with(
        [&] {
            return detail::throws_verdict<Expected>(std::forward<Callable>(callable), must_contain);
        },
        location);
}
template <class Callable>
void check_no_throw(Callable&& callable, SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::no_throw_verdict(std::forward<Callable>(callable)); },
                       location);
}
#endif

// The expectations: the same checks, the test going on after a failure.
template <class Left, class Right>
requires detail::comparable<Left, Right>
void expect_eq(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::eq_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::comparable<Left, Right>
void expect_ne(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::ne_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Left, Right>
void expect_lt(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::lt_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Right, Left>
void expect_le(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::le_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Right, Left>
void expect_gt(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::gt_verdict(left, right); }, location);
}
template <class Left, class Right>
requires detail::ordered<Left, Right>
void expect_ge(const Left& left, const Right& right,
               SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::ge_verdict(left, right); }, location);
}
template <std::floating_point Value>
void expect_near(std::type_identity_t<Value> left, Value right,
                 std::type_identity_t<Value> tolerance,
                 SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::near_verdict(left, right, tolerance); }, location);
}
template <std::floating_point Value>
void expect_near_ulps(std::type_identity_t<Value> left, Value right, std::uint64_t max_ulps = 4,
                      SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::ulps_verdict(left, right, max_ulps); }, location);
}
#if defined(__cpp_exceptions)
template <class Expected, class Callable>
void expect_throws(Callable&& callable, const char* must_contain = nullptr,
                   SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with(
        [&] {
            return detail::throws_verdict<Expected>(std::forward<Callable>(callable), must_contain);
        },
        location);
}
template <class Callable>
void expect_no_throw(Callable&& callable,
                     SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::no_throw_verdict(std::forward<Callable>(callable)); },
                        location);
}
#endif

inline void expect_condition(bool holds, const char* written,
                             SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::condition_verdict(holds, written); }, location);
}

// The value matches the matcher (see matchers.hpp); a plain value stands for eq(value).
template <class T, class Matcher>
void check_that(const T& value, const Matcher& matcher,
                SourceLocation location = SourceLocation::current()) {
    detail::check_with([&] { return detail::that_verdict(value, matcher, nullptr); }, location);
}
template <class T, class Matcher>
void expect_that(const T& value, const Matcher& matcher,
                 SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with([&] { return detail::that_verdict(value, matcher, nullptr); }, location);
}

namespace detail {
// RUNNER_CHECK_THAT and RUNNER_EXPECT_THAT: the same, the value's text in the failure.
template <class T, class Matcher>
void check_that_written(const char* written, const T& value, const Matcher& matcher,
                        SourceLocation location = SourceLocation::current()) {
    check_with([&] { return that_verdict(value, matcher, written); }, location);
}
template <class T, class Matcher>
void expect_that_written(const char* written, const T& value, const Matcher& matcher,
                         SourceLocation location = SourceLocation::current()) noexcept {
    expect_with([&] { return that_verdict(value, matcher, written); }, location);
}

// A condition taken apart by RUNNER_EXPECT, as an expectation.
template <class Condition>
void expect_expression(const Condition& condition, const char* written,
                       SourceLocation location = SourceLocation::current()) noexcept {
    expect_with([&] { return expression_verdict(condition, written); }, location);
}
}  // namespace detail

}  // namespace runner

// The condition taken apart as with RUNNER_CHECK; the test goes on.
#define RUNNER_EXPECT(...)                                                                \
    ::runner::detail::expect_expression((::runner::detail::Decomposer{} <=> __VA_ARGS__), \
                                        #__VA_ARGS__)

// The value against a matcher, the value's text in the failure: the check stops the test, the
// expectation lets it go on.
#define RUNNER_CHECK_THAT(value, ...) \
    ::runner::detail::check_that_written(#value, value, __VA_ARGS__)
#define RUNNER_EXPECT_THAT(value, ...) \
    ::runner::detail::expect_that_written(#value, value, __VA_ARGS__)
