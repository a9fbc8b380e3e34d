#pragma once

// Checks on a statement as written, its text in the failure: that it throws (anything, a type, a
// message), or that it does not.
//
//     RUNNER_CHECK_THROWS(parse(""));
//     RUNNER_CHECK_THROWS_AS(parse(""), std::invalid_argument);
//     RUNNER_CHECK_THROWS_WITH(parse(""), "empty input");            // what() equal to the text
//     RUNNER_CHECK_THROWS_WITH(parse(""), runner::contains("empty")); // or matched
//     RUNNER_CHECK_THROWS_WITH_AS(parse(""), std::invalid_argument, "empty input");
//     RUNNER_CHECK_NOTHROW(parse("1"));
//
// Each has its RUNNER_EXPECT_ form, which records the failure and lets the test go on. A check
// that fails inside the statement is that check's failure, not an exception the statement threw.
// Included by register.hpp; only where exceptions exist.

#if defined(__cpp_exceptions)

#include <concepts>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirrel/runner/checks.hpp"
#include "mirrel/runner/matchers.hpp"
#include "mirrel/runner/repr.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {
namespace detail {

// Any exception at all, as a statement check's wanted type.
struct AnyException {};

// What a thrown exception's what() is checked against: a text (equal to it) or a matcher (any
// type with `matches` and `describe`).
template <class Matcher>
concept message_matcher = requires(const Matcher& matcher, std::string_view message) {
    { matcher.matches(message) } -> std::convertible_to<bool>;
    { matcher.describe() } -> std::convertible_to<std::string>;
};

template <class Wanted>
bool message_matches(const Wanted& wanted, std::string_view message) {
    if constexpr (message_matcher<Wanted>) {
        return wanted.matches(message);
    } else {
        return message == std::string_view(wanted);
    }
}

// What was expected of the message, as a matcher's failure says it: in words (a text as itself),
// and why the message is not that when the matcher can say.
template <class Wanted>
std::string message_wanted(const Wanted& wanted, std::optional<std::string_view> message) {
    if constexpr (message_matcher<Wanted>) {
        std::string text = "\n  expected: " + describe<std::string_view>(wanted);
        if (message) {
            const std::string why = explain(wanted, *message);
            if (!why.empty()) text += "\n   because: " + why;
        }
        return text;
    } else {
        return "\n  expected: " + repr(std::string_view(wanted));
    }
}

// Stands for "no check on the message".
struct AnyMessage {};

template <class Exception>
std::string wanted_exception() {
    if constexpr (std::is_same_v<Exception, AnyException>) {
        return "an exception";
    } else {
        return "an exception of type " + type_name(typeid(Exception));
    }
}

// The verdict on the exception being handled, thrown by `written`: of the wanted type, and its
// message accepted (an exception that is no std::exception has no message to accept).
template <class Exception, class Message>
std::optional<std::string> verdict_on_thrown(const char* written, const Message& message) {
    const auto on_message =
        [&](std::optional<std::string_view> what) -> std::optional<std::string> {
        if constexpr (std::is_same_v<Message, AnyMessage>) {
            return std::nullopt;
        } else {
            if (what && message_matches(message, *what)) return std::nullopt;
            return std::string("`").append(written).append("` threw ") +
                   wanted_exception<Exception>() + " whose message does not match\n   message: " +
                   (what ? repr(*what) : "none, " + current_exception_description()) +
                   message_wanted(message, what);
        }
    };
    if constexpr (std::is_same_v<Exception, AnyException>) {
        try {
            throw;
        } catch (const std::exception& error) {
            return on_message(error.what());
        } catch (...) {
            return on_message(std::nullopt);
        }
    } else {
        try {
            throw;
        } catch (const Exception& error) {
            if constexpr (std::is_base_of_v<std::exception, Exception>) {
                return on_message(error.what());
            } else {
                return on_message(std::nullopt);
            }
        } catch (...) {
            return std::string("expected `").append(written).append("` to throw ") +
                   wanted_exception<Exception>() + ", it threw " + current_exception_description();
        }
    }
}

// The verdict on a statement that must throw an Exception whose message the check accepts.
template <class Exception, class Statement, class Message>
std::optional<std::string> statement_throws_verdict(Statement&& statement, const char* written,
                                                    const Message& message) {
    try {
        statement();
    } catch (const CheckFailure&) {
        throw;  // a check failed inside the statement: not the exception asked about
    } catch (...) {
        return verdict_on_thrown<Exception>(written, message);
    }
    return std::string("expected `").append(written).append("` to throw ") +
           wanted_exception<Exception>() + ", it returned";
}

template <class Statement>
std::optional<std::string> statement_nothrow_verdict(Statement&& statement, const char* written) {
    try {
        statement();
    } catch (const CheckFailure&) {
        throw;
    } catch (...) {
        return std::string("expected `").append(written).append("` not to throw, it threw ") +
               current_exception_description();
    }
    return std::nullopt;
}

}  // namespace detail

// The call throws, whatever it throws (a failed check inside it excepted); the test stops when
// it does not. `check_throws<Type>(call)` asks for a type.
template <class Callable>
requires std::invocable<Callable&>
void check_throws(Callable&& callable, SourceLocation location = SourceLocation::current()) {
    detail::check_with(
        [&] {
            return detail::statement_throws_verdict<detail::AnyException>(callable, "the call",
                                                                          detail::AnyMessage{});
        },
        location);
}
template <class Callable>
requires std::invocable<Callable&>
void expect_throws(Callable&& callable,
                   SourceLocation location = SourceLocation::current()) noexcept {
    detail::expect_with(
        [&] {
            return detail::statement_throws_verdict<detail::AnyException>(callable, "the call",
                                                                          detail::AnyMessage{});
        },
        location);
}

}  // namespace runner

// The statement runs once, as a check or an expectation (`how`: check_with or expect_with).
#define RUNNER_DETAIL_STATEMENT_THROWS(how, statement, exception, message)                     \
    ::runner::detail::how(                                                                     \
        [&] {                                                                                  \
            return ::runner::detail::statement_throws_verdict<exception>([&] { statement; },   \
                                                                         #statement, message); \
        },                                                                                     \
        ::runner::SourceLocation::current())

#define RUNNER_CHECK_THROWS(statement)                                                    \
    RUNNER_DETAIL_STATEMENT_THROWS(check_with, statement, ::runner::detail::AnyException, \
                                   ::runner::detail::AnyMessage{})
#define RUNNER_EXPECT_THROWS(statement)                                                    \
    RUNNER_DETAIL_STATEMENT_THROWS(expect_with, statement, ::runner::detail::AnyException, \
                                   ::runner::detail::AnyMessage{})
#define RUNNER_CHECK_THROWS_AS(statement, ...)                         \
    RUNNER_DETAIL_STATEMENT_THROWS(check_with, statement, __VA_ARGS__, \
                                   ::runner::detail::AnyMessage{})
#define RUNNER_EXPECT_THROWS_AS(statement, ...)                         \
    RUNNER_DETAIL_STATEMENT_THROWS(expect_with, statement, __VA_ARGS__, \
                                   ::runner::detail::AnyMessage{})
#define RUNNER_CHECK_THROWS_WITH(statement, ...)                                          \
    RUNNER_DETAIL_STATEMENT_THROWS(check_with, statement, ::runner::detail::AnyException, \
                                   (__VA_ARGS__))
#define RUNNER_EXPECT_THROWS_WITH(statement, ...)                                          \
    RUNNER_DETAIL_STATEMENT_THROWS(expect_with, statement, ::runner::detail::AnyException, \
                                   (__VA_ARGS__))
#define RUNNER_CHECK_THROWS_WITH_AS(statement, exception, ...) \
    RUNNER_DETAIL_STATEMENT_THROWS(check_with, statement, exception, (__VA_ARGS__))
#define RUNNER_EXPECT_THROWS_WITH_AS(statement, exception, ...) \
    RUNNER_DETAIL_STATEMENT_THROWS(expect_with, statement, exception, (__VA_ARGS__))

#define RUNNER_CHECK_NOTHROW(statement)                                                         \
    ::runner::detail::check_with(                                                               \
        [&] {                                                                                   \
            return ::runner::detail::statement_nothrow_verdict([&] { statement; }, #statement); \
        },                                                                                      \
        ::runner::SourceLocation::current())
#define RUNNER_EXPECT_NOTHROW(statement)                                                        \
    ::runner::detail::expect_with(                                                              \
        [&] {                                                                                   \
            return ::runner::detail::statement_nothrow_verdict([&] { statement; }, #statement); \
        },                                                                                      \
        ::runner::SourceLocation::current())

#endif
