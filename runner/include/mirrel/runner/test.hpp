#pragma once

// What a test program needs from the runner: the descriptor of a registered test, the contract
// of a test function, and the standard checks that stop a test body with a message.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirrel/runner/compare.hpp"
#include "mirrel/runner/decompose.hpp"
#include "mirrel/runner/difference.hpp"
#include "mirrel/runner/repr.hpp"
#include "mirrel/runner/source_location.hpp"
#include "mirrel/runner/stack_trace.hpp"

namespace runner {

enum class TestType { unit, integration, doc, unknown };

// Whether a test is expected to fail, and optionally a text its failure message must contain.
// As a test's attribute it is written `.should_fail = true`, or `.should_fail = "text"` for a
// failure whose message must contain the text; `{Kind::yes_with_message, "text"}` says the same.
struct ShouldFail {
    enum class Kind { no, yes, yes_with_message };
    Kind kind = Kind::no;
    std::string_view expected_message{};

    constexpr ShouldFail() = default;
    // A bool and nothing that merely converts to one: a pointer or a number set here by mistake
    // must not quietly mark a test as expected to fail.
    template <std::same_as<bool> Expected>
    constexpr ShouldFail(Expected expected) : kind(expected ? Kind::yes : Kind::no) {}
    // A literal names the text the failure must contain. Taking the array, not a pointer, keeps
    // a null pointer out of the view.
    template <std::size_t Size>
    constexpr ShouldFail(const char (&expected_text)[Size])
        : ShouldFail(std::string_view(expected_text)) {}
    constexpr ShouldFail(std::string_view expected_text)
        : kind(Kind::yes_with_message), expected_message(expected_text) {}
    constexpr ShouldFail(Kind kind, std::string_view expected_text = {})
        : kind(kind), expected_message(expected_text) {}
};

// The result of a test function: success, or the failure message.
struct TestOutcome {
    std::optional<std::string> failure;

    static TestOutcome success() { return {}; }
    static TestOutcome failed(std::string message) { return {std::move(message)}; }
    bool ok() const { return !failure.has_value(); }
};

using TestFunction = TestOutcome (*)();

// One registered test. Literal type, so a registry can be a static read-only table.
struct TestDescriptor {
    std::string_view name;
    bool ignore = false;
    std::optional<std::string_view> ignore_message{};
    std::string_view source_file{};
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;
    ShouldFail should_fail{};
    bool compile_fail = false;
    bool no_run = false;
    TestType test_type = TestType::unknown;
    TestFunction function = nullptr;
    // Runs with no other test beside it (for code with process-wide state): the run waits for the
    // tests in progress to finish, runs it alone, then goes on in parallel.
    bool exclusive = false;
};

using Registry = std::span<const TestDescriptor* const>;

// A failed check; the runner turns it into the test's failure and its report.
struct CheckFailure {
    std::string message;
    SourceLocation location;
    StackTrace trace{};
    // How many failed expectations of the test came before this failure, so that those a
    // destructor records while this one unwinds are reported after it.
    std::size_t expectations_before = static_cast<std::size_t>(-1);
};

namespace detail {
// The number of failed expectations the test running on this thread has recorded so far.
std::size_t expectations_recorded() noexcept;
// Adds the notes of the calling thread's live runner::context objects to a failure's message.
void append_context(std::string& message);
// Where a failed check goes in a build that cannot unwind: the test's child process reports it
// to the runner and ends; a test forced to run inside the runner's process ends the process.
[[noreturn]] void stop_test_without_unwinding(CheckFailure failure);
}  // namespace detail

[[noreturn]] inline void fail(std::string message,
                              SourceLocation location = SourceLocation::current()) {
    detail::append_context(message);
#if defined(__cpp_exceptions)
    throw CheckFailure{std::move(message), location, StackTrace::capture(),
                       detail::expectations_recorded()};
#else
    detail::stop_test_without_unwinding(CheckFailure{
        std::move(message), location, StackTrace::capture(), detail::expectations_recorded()});
#endif
}

// The wrapper every registered test function goes through. A body that returns nothing ends
// with status 0; a body returning an integer status fails on anything else.
template <class Body>
TestOutcome run_test_case(Body&& body) {
    using Result = std::invoke_result_t<Body&>;
    long long status = 0;
    if constexpr (std::is_void_v<Result>) {
        body();
    } else {
        status = static_cast<long long>(body());
    }
    if (status == 0) return TestOutcome::success();
    return TestOutcome::failed(
        "the test returned a termination value with a non-zero status code (" +
        std::to_string(status) + ") which indicates a failure");
}

namespace detail {
// The verdicts of the checks every test file has: the failure's message, or nothing when the
// check holds. The other checks' verdicts, and the expect_ twins of these, are in checks.hpp.
template <class Left, class Right>
std::optional<std::string> eq_verdict(const Left& left, const Right& right) {
    if (values_equal(left, right)) return std::nullopt;
    return equality_failure(left, right);
}
template <class Left, class Right>
std::optional<std::string> ne_verdict(const Left& left, const Right& right) {
    if (!values_equal(left, right)) return std::nullopt;
    return comparison_failure("!=", left, right);
}
inline std::optional<std::string> condition_verdict(bool holds, const char* written) {
    if (holds) return std::nullopt;
    return std::string("assertion failed: ") + written;
}
}  // namespace detail

// assertion `left == right` failed, with both sides rendered by repr (and where they differ,
// for multi-line texts and long sequences).
template <class Left, class Right>
requires detail::comparable<Left, Right>
void check_eq(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    if (std::optional<std::string> failure = detail::eq_verdict(left, right))
        fail(std::move(*failure), location);
}

// assertion `left != right` failed, with both sides rendered by repr.
template <class Left, class Right>
requires detail::comparable<Left, Right>
void check_ne(const Left& left, const Right& right,
              SourceLocation location = SourceLocation::current()) {
    if (std::optional<std::string> failure = detail::ne_verdict(left, right))
        fail(std::move(*failure), location);
}

inline void check_condition(bool holds, const char* written,
                            SourceLocation location = SourceLocation::current()) {
    if (std::optional<std::string> failure = detail::condition_verdict(holds, written))
        fail(std::move(*failure), location);
}

namespace detail {
// A condition taken apart by RUNNER_CHECK (see decompose.hpp), as a check.
template <class Condition>
void check_expression(const Condition& condition, const char* written,
                      SourceLocation location = SourceLocation::current()) {
    if (std::optional<std::string> failure = expression_verdict(condition, written))
        fail(std::move(*failure), location);
}
}  // namespace detail

}  // namespace runner

// The condition's own text becomes the failure message, so this one has to be a macro. A top-level
// comparison (== != < <= > >=) is taken apart, and its failure shows both sides.
#define RUNNER_CHECK(...)                                                                \
    ::runner::detail::check_expression((::runner::detail::Decomposer{} <=> __VA_ARGS__), \
                                       #__VA_ARGS__)

// The other checks, the expectations and the matchers come with these.
#include "mirrel/runner/checks.hpp"
