#pragma once

// Checks that a statement ends the process: with an exit status, or by a signal or an abort
// whose standard error matches a pattern.
//
//     RUNNER_CHECK_EXITS(std::exit(3), 3);
//     RUNNER_CHECK_DIES(pantry.take_from(nullptr), "null shelf");
//
// The statement runs in a process of its own: the program started again, which runs the same
// test up to this check and there runs the statement alone. The test goes on in its own thread
// or child, other tests beside it undisturbed. What the test does before the check therefore
// happens twice, once in each process; the check stands on the test's own thread. Each has its
// RUNNER_EXPECT_ form. Included by register.hpp.

#include <optional>
#include <string>
#include <string_view>

#include "mirrel/runner/checks.hpp"
#include "mirrel/runner/source_location.hpp"

namespace runner::detail {

// How the statement must end the process.
struct WantedEnd {
    enum class Kind { exits, dies };
    Kind kind = Kind::exits;
    int status = 0;              // exits: the exit status
    std::string_view pattern{};  // dies: an ECMAScript pattern found in its standard error
};

// What the check at hand does in this process: starts the statement's own process (the test's
// own process), runs the statement (the process started for it, at its check), or nothing (that
// process, at a check before its own).
enum class EndingStatementRole { start_process, run_here, pass_over };
EndingStatementRole next_ending_statement() noexcept;
// In the statement's process, once it returned or threw instead of ending the process.
[[noreturn]] void ending_statement_returned() noexcept;
[[noreturn]] void ending_statement_threw() noexcept;
// Runs the statement's process for the check at hand and judges how it ended.
std::optional<std::string> ending_verdict(const char* written, const WantedEnd& wanted);

template <class Statement>
std::optional<std::string> statement_ending_verdict(Statement&& statement, const char* written,
                                                    const WantedEnd& wanted) {
    switch (next_ending_statement()) {
        case EndingStatementRole::pass_over:
            return std::nullopt;
        case EndingStatementRole::run_here:
#if defined(__cpp_exceptions)
            try {
                statement();
            } catch (...) {
                ending_statement_threw();
            }
#else
            statement();
#endif
            ending_statement_returned();
        case EndingStatementRole::start_process:
            break;
    }
    return ending_verdict(written, wanted);
}

}  // namespace runner::detail

#define RUNNER_DETAIL_ENDING(how, statement, ...)                                             \
    ::runner::detail::how(                                                                    \
        [&] {                                                                                 \
            return ::runner::detail::statement_ending_verdict([&] { statement; }, #statement, \
                                                              __VA_ARGS__);                   \
        },                                                                                    \
        ::runner::SourceLocation::current())

#define RUNNER_CHECK_EXITS(statement, status) \
    RUNNER_DETAIL_ENDING(                     \
        check_with, statement,                \
        ::runner::detail::WantedEnd{::runner::detail::WantedEnd::Kind::exits, (status), {}})
#define RUNNER_EXPECT_EXITS(statement, status) \
    RUNNER_DETAIL_ENDING(                      \
        expect_with, statement,                \
        ::runner::detail::WantedEnd{::runner::detail::WantedEnd::Kind::exits, (status), {}})
#define RUNNER_CHECK_DIES(statement, stderr_pattern) \
    RUNNER_DETAIL_ENDING(                            \
        check_with, statement,                       \
        ::runner::detail::WantedEnd{::runner::detail::WantedEnd::Kind::dies, 0, (stderr_pattern)})
#define RUNNER_EXPECT_DIES(statement, stderr_pattern) \
    RUNNER_DETAIL_ENDING(                             \
        expect_with, statement,                       \
        ::runner::detail::WantedEnd{::runner::detail::WantedEnd::Kind::dies, 0, (stderr_pattern)})
