#include "invoke/run_as_child.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/exit_status.hpp"
#include "invoke/child_outcome.hpp"
#include "invoke/crash_note.hpp"
#include "invoke/ending_statement.hpp"
#include "invoke/expectations.hpp"
#include "invoke/failure_report.hpp"
#include "invoke/invocation.hpp"
#include "options/decimal_number.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/signal_dispositions.hpp"
#include "platform/thread_identity.hpp"
#include "platform/thread_name.hpp"

namespace runner {
namespace {

// The test this process runs for its runner, for a failed check that cannot unwind.
struct ThisChild {
    std::string channel;
    long process = 0;  // the process its runner started: only that one reports
    std::chrono::steady_clock::time_point started;
    bool backtrace = false;
};
const ThisChild* this_child = nullptr;

ChildFailure raised_failure(std::string message, const std::optional<SourceLocation>& location,
                            const StackTrace* trace, bool backtrace) {
    ChildFailure out;
    out.message = std::move(message);
    if (location) {
        out.file = location->file;
        out.line = location->line;
        out.column = location->column;
    }
    out.thread_id = current_os_thread_id();
    if (backtrace && trace != nullptr && trace->size > 0) out.trace = format_stack_trace(*trace);
    return out;
}

// Everything the test wrote reaches the pipes before the report says it has ended.
[[noreturn]] void report_and_exit(const ThisChild& run, std::optional<ChildFailure> failure) {
    // A copy that the test forked and that failed a check where no exception can carry it.
    if (current_process_id() != run.process) std::_Exit(exit_failure);
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    ChildOutcome outcome;
    outcome.elapsed = std::chrono::steady_clock::now() - run.started;
    outcome.failure = std::move(failure);
    const bool written = write_to_report_channel(run.channel, encode_child_outcome(outcome));
    // Without destructors of statics or exit handlers: the test is over, nothing more belongs to
    // it.
    std::_Exit(written ? exit_success : exit_failure);
}

// What the test writes reaches the runner as it is written, byte for byte and in the order
// written across both streams: a crash, an abort, _exit or the end at its timeout loses none
// of it. C stdio would otherwise buffer standard output fully on the pipe, and the stream
// objects keep their own buffers once a program stops syncing them with stdio.
void write_through_standard_streams() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::cout.setf(std::ios::unitbuf);
    std::clog.setf(std::ios::unitbuf);
}

}  // namespace

std::string name_as_argument(std::string_view name) {
    // Linux refuses an argument over 128 KiB; Windows a whole command line over 32 K characters.
    constexpr std::size_t longest_as_is = 4096;
    if (name.size() <= longest_as_is) return std::string(name);
    std::uint64_t digest = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : name) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001b3u;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "... (%zu bytes, digest %016llx)", name.size(),
                  static_cast<unsigned long long>(digest));
    return std::string(name.substr(0, 256)) + tail;
}

Expected<const TestDescriptor*, ChildEntryProblem> entry_for_child(
    Registry registry, const std::optional<std::string>& position, std::string_view name) {
    using Kind = ChildEntryProblem::Kind;
    ChildEntryProblem problem{
        Kind::no_position, std::string(name), position.value_or(""), registry.size(), {}};
    if (!position) return unexpected(std::move(problem));
    const auto index = parse_decimal_u64(*position);
    if (!index || *index >= registry.size()) {
        problem.kind = Kind::no_such_position;
        return unexpected(std::move(problem));
    }
    const TestDescriptor* test = registry[static_cast<std::size_t>(*index)];
    if (name_as_argument(test->name) != name) {
        problem.kind = Kind::another_test_there;
        problem.found = test->name;
        return unexpected(std::move(problem));
    }
    return test;
}

std::string describe(const ChildEntryProblem& problem) {
    const std::string wanted = "the test `" + problem.name + "`";
    switch (problem.kind) {
        case ChildEntryProblem::Kind::no_position:
            return wanted + " was asked for without its position in the registry";
        case ChildEntryProblem::Kind::no_such_position:
            return wanted + " was asked for at position `" + problem.position +
                   "`, which this program's " + std::to_string(problem.registry_size) +
                   " tests do not have";
        case ChildEntryProblem::Kind::another_test_there:
            return wanted + " was asked for at position " + problem.position + ", which holds `" +
                   problem.found + "`";
    }
    return wanted;
}

void run_as_child(const std::vector<std::string>& args, Registry registry,
                  const EnvironmentSettings& environment) {
    std::string channel = environment.child_report.value_or(std::string());
    // The channel is this process's alone: programs the test starts are no children of the runner.
    remove_from_environment(variable_name(Variable::child_report));
    claim_report_channel(channel);
    const std::string_view name = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
    // Started to run one statement of the test rather than the test: it runs the test up to that
    // statement's check.
    std::optional<EndingStatementTarget> statement;
    const TestDescriptor* test = nullptr;
    if (environment.statement) {
        remove_from_environment(variable_name(Variable::statement));
        statement = parse_ending_statement(*environment.statement);
        run_ending_statement_at(statement ? statement->ordinal : 0, channel);
        const TestDescriptor* found =
            statement ? entry_for_ending_statement(registry, *statement, name) : nullptr;
        if (found == nullptr) ending_statement_not_reached("this program has no such test");
        test = found;
    } else {
        const auto entry = entry_for_child(registry, environment.child_entry, name);
        if (!entry) {
            std::cerr << "error: " << describe(entry.reason()) << "\n" << std::flush;
            std::_Exit(exit_failure);
        }
        test = *entry;
    }
    name_this_thread(test->name);
    write_through_standard_streams();
    give_test_default_signals();

    // Nothing but this test runs here: an expectation any of its threads fails is the test's.
    ExpectationLog expectations;
    const ExpectationScope whole_process(expectations, true);
    const ThisChild run{std::move(channel), current_process_id(), std::chrono::steady_clock::now(),
                        environment.backtrace};
    this_child = &run;
    CallResult call = call_test_function(*test, expectations);
    if (statement) {
        ending_statement_not_reached(call.raised
                                         ? "the test failed before it: " + call.raised->message
                                         : std::string("the test ended before it"));
    }
    std::optional<ChildFailure> failure;
    if (call.returned_failure) {
        failure.emplace();
        failure->message = std::move(*call.returned_failure);
        failure->returned = true;
    } else if (call.raised) {
        RaisedFailure& raised = *call.raised;
        failure = raised_failure(std::move(raised.message), raised.location,
                                 raised.trace ? &*raised.trace : nullptr, run.backtrace);
    }
    report_and_exit(run, std::move(failure));
}

namespace detail {

void stop_test_without_unwinding(CheckFailure check) {
    // The expectations that failed before this check are reported with it.
    std::optional<RaisedFailure> stopped =
        RaisedFailure{std::move(check.message), check.location, check.trace};
    if (const ExpectationLog* log = current_expectation_log()) {
        stopped = log->combine(std::move(stopped), check.expectations_before);
    }
    RaisedFailure& failure = *stopped;
    const StackTrace* trace = failure.trace ? &*failure.trace : nullptr;
    if (this_child != nullptr) {
        report_and_exit(*this_child, raised_failure(std::move(failure.message), failure.location,
                                                    trace, this_child->backtrace));
    }
    // Forced to run inside the runner's process: the failure ends it, with its report on the
    // real standard error (a captured one would die with the process).
    const TestDescriptor* test = test_of_this_thread();
    const FailureReporting* run = InProcessReporting::current();
    FailureReporting reporting(run != nullptr && run->backtrace_enabled());
    const std::string report =
        reporting.report(test != nullptr ? test->name : std::string_view("main"),
                         current_os_thread_id(), failure.location, failure.message, trace);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail
}  // namespace runner
