/*
 * Checks that a statement ends its process by running the test again in a second process, where
 * only the chosen check executes its statement. `begin_ending_statements` resets a per-thread
 * count, and `next_ending_statement` advances it and tells each check what to do. In the test's
 * own process `ending_verdict` sends that count and the test's place to the new process and judges
 * how it ended. In the statement's process `run_ending_statement_at` must be called before the
 * test, and the channel is written only if the statement failed to end the process.
 */
#include "invoke/ending_statement.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "invoke/run_as_child.hpp"
#include "mirrel/runner/ending_checks.hpp"
#include "mirrel/runner/matchers.hpp"
#include "mirrel/runner/repr.hpp"
#include "options/environment_table.hpp"
#include "platform/child_process.hpp"
#include "platform/signal_names.hpp"
#include "platform/statement_process.hpp"

namespace runner {
namespace {

// The test on this thread and how many of its checks it has reached.
thread_local const TestDescriptor* statements_test = nullptr;
// Kept per thread, so tests running side by side number their checks independently.
thread_local std::uint32_t statements_reached = 0;

// In a statement's process: the check whose statement it runs (0: not such a process), and its
// channel. Set once, before the test runs.
std::uint32_t statement_to_run = 0;
std::string statement_channel;

// What a statement's process writes on its channel when the statement did not end it.
constexpr std::string_view returned_word = "returned";
// The trailing space is part of the word: `what_it_said` matches it as a prefix, and the
// description follows directly.
constexpr std::string_view threw_word = "threw ";
constexpr std::string_view not_reached_word = "not reached ";

// Ends a statement's process whose statement did not do so. `std::_Exit` runs no destructors or
// exit handlers and need not flush streams, so the output is flushed first. The exit status does
// not decide the verdict, because the runner looks at the channel's text before it.
[[noreturn]] void tell_runner_and_end(std::string_view what) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    write_to_report_channel(statement_channel, what);
    std::_Exit(exit_failure);
}

std::string wanted_end(const detail::WantedEnd& wanted) {
    if (wanted.kind == detail::WantedEnd::Kind::exits) {
        return "to end the process with exit status " + std::to_string(wanted.status);
    }
    return "to end the process by a signal or an abort with a standard error matching " +
           repr(wanted.pattern);
}

std::string how_it_ended(const ChildEnd& end) {
    switch (end.how) {
        case ChildEnd::How::exited:
            return "it exited with status " + std::to_string(end.code);
        case ChildEnd::How::signalled: {
            std::string text = "it was killed by signal " + std::to_string(end.code);
            const std::string_view name = signal_name(static_cast<int>(end.code));
            return name.empty() ? text : text + " (" + std::string(name) + ")";
        }
        case ChildEnd::How::crashed: {
            char code[32];
            // Only the low 32 bits are printed, as eight hex digits, so a sign-extended negative
            // code does not show as sixteen: -1073741819 reads 0xC0000005.
            std::snprintf(code, sizeof code, "0x%08llX",
                          static_cast<unsigned long long>(end.code) & 0xFFFFFFFFull);
            std::string text = std::string("it ended with exception ") + code;
            const std::string_view name = exception_name(end.code);
            return name.empty() ? text : text + " (" + std::string(name) + ")";
        }
    }
    return "it ended";
}

// What the statement's process said on its channel, when it did not end by the statement.
std::optional<std::string> what_it_said(std::string_view report) {
    // Silence on the channel means that none of the functions reporting a survived statement ran,
    // so the caller goes on to judge how the process ended.
    if (report.empty()) return std::nullopt;
    if (report == returned_word) return "the statement returned";
    // The word is kept here because it completes the sentence, while the "not reached" prefix
    // below is cut off and only the reason is shown.
    if (report.starts_with(threw_word)) return "the statement " + std::string(report);
    if (report.starts_with(not_reached_word)) {
        return "the test did not reach it in the statement's process: " +
               std::string(report.substr(not_reached_word.size()));
    }
    return "the statement's process said " + repr(report);
}

std::string with_error_output(std::string message, const std::string& error_output) {
    if (error_output.empty()) return message + "\nits standard error was empty";
    message += "\nits standard error:\n";
    message += error_output;
    // Drops a single trailing newline, so the message does not end in an empty line; further ones
    // stay.
    if (message.back() == '\n') message.pop_back();
    return message;
}

}  // namespace

// Keeps a pointer to the descriptor, which must outlive the test's checks. Resetting the count
// makes the first check number 1 even when the thread has run another test before.
void begin_ending_statements(const TestDescriptor& test) noexcept {
    statements_test = &test;
    statements_reached = 0;
}

std::string ending_statement_text(const EndingStatementTarget& target) {
    return std::to_string(target.ordinal) + "," + std::to_string(target.line) + "," +
           std::to_string(target.column) + "," + target.file;
}

std::optional<EndingStatementTarget> parse_ending_statement(std::string_view text) {
    EndingStatementTarget target;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    // Each of the three numbers must be followed by a comma; a sign, a missing number or one too
    // large for 32 bits refuses the whole text.
    for (std::uint32_t* number : {&target.ordinal, &target.line, &target.column}) {
        const auto parsed = std::from_chars(at, end, *number);
        if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ',') {
            return std::nullopt;
        }
        at = parsed.ptr + 1;
    }
    // Ordinals start at 1, and 0 in `statement_to_run` stands for an ordinary process, so a target
    // of 0 would start processes instead of running a statement.
    if (target.ordinal == 0) return std::nullopt;
    target.file.assign(at, end);
    return target;
}

const TestDescriptor* entry_for_ending_statement(Registry registry,
                                                 const EndingStatementTarget& target,
                                                 std::string_view name) {
    for (const TestDescriptor* test : registry) {
        // The name is compared in its argument form, since that is how `ending_verdict` passes it
        // to the new process. Line, column and file tell apart tests that share a name.
        if (test->start_line == target.line && test->start_col == target.column &&
            test->source_file == target.file && name_as_argument(test->name) == name)
            return test;
    }
    return nullptr;
}

// A nonzero ordinal switches `next_ending_statement` in this process from starting processes to
// running one statement and passing over the others.
void run_ending_statement_at(std::uint32_t ordinal, std::string channel) {
    statement_to_run = ordinal;
    statement_channel = std::move(channel);
}

void ending_statement_not_reached(std::string_view why) {
    tell_runner_and_end(std::string(not_reached_word) + std::string(why));
}

namespace detail {

EndingStatementRole next_ending_statement() noexcept {
    // Counts before deciding, so both processes give a check the same number. With
    // `statement_to_run` at 3, the first two checks are passed over and the third runs its
    // statement. This holds only if the test reaches its checks in the same order both times.
    ++statements_reached;
    if (statement_to_run == 0) return EndingStatementRole::start_process;
    return statements_reached == statement_to_run ? EndingStatementRole::run_here
                                                  : EndingStatementRole::pass_over;
}

void ending_statement_returned() noexcept {
    tell_runner_and_end(returned_word);
}

void ending_statement_threw() noexcept {
#if defined(__cpp_exceptions)
    tell_runner_and_end(std::string(threw_word) + current_exception_description());
#else
    tell_runner_and_end(threw_word);
#endif
}

// An empty result means the statement ended as wanted; otherwise the string is the complete
// failure message. It relies on `next_ending_statement` having just counted this check, because
// `statements_reached` is sent as the ordinal.
std::optional<std::string> ending_verdict(const char* written, const WantedEnd& wanted) {
    const std::string expected = "expected `" + std::string(written) + "` " + wanted_end(wanted);
    const TestDescriptor* test = statements_test;
    // The pointer is thread-local, so a check on a thread the test started itself finds null here
    // and has no test to name to a new process.
    if (test == nullptr) {
        return expected + ", but it can only be run on the thread of a registered test";
    }
    // Stays null for a wanted exit status, whose branch returns before the pattern is used.
    // Compiling it ahead of the run means a malformed pattern is reported without starting a
    // process.
    std::shared_ptr<const CompiledPattern> pattern;
    if (wanted.kind == WantedEnd::Kind::dies) {
#if defined(__cpp_exceptions)
        try {
            pattern = compile_pattern(wanted.pattern);
        } catch (const std::regex_error& error) {
            return expected + ", but the pattern is no ECMAScript regular expression (" +
                   error.what() + ")";
        }
#else
        pattern = compile_pattern(wanted.pattern);
#endif
    }
    const EndingStatementTarget target{statements_reached, test->start_line, test->start_col,
                                       std::string(test->source_file)};
    const Expected<StatementRun, std::string> run = run_statement_process(
        {"statement", name_as_argument(test->name)},
        {{std::string(variable_name(Variable::statement)), ending_statement_text(target)}},
        std::string(variable_name(Variable::child_report)));
    if (!run) return expected + ", but " + run.reason();
    // Must come before the exit status is judged: a process whose statement returned ends with
    // `exit_failure`, so a check wanting that very status would otherwise pass.
    if (std::optional<std::string> said = what_it_said(run->report)) {
        return with_error_output(expected + ", " + *said, run->error_output);
    }
    const ChildEnd& end = run->end;
    if (wanted.kind == WantedEnd::Kind::exits) {
        if (end.how == ChildEnd::How::exited && end.code == wanted.status) return std::nullopt;
        return with_error_output(expected + ", " + how_it_ended(end), run->error_output);
    }
    // For a wanted death, an ordinary exit fails whatever its status; only a signal or a crash
    // goes on to the pattern.
    if (end.how == ChildEnd::How::exited) {
        return with_error_output(expected + ", " + how_it_ended(end), run->error_output);
    }
    if (pattern_found(*pattern, run->error_output)) return std::nullopt;
    return with_error_output(
        expected + ", " + how_it_ended(end) + ", but its standard error does not match",
        run->error_output);
}

}  // namespace detail
}  // namespace runner
