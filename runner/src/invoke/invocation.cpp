#include "invoke/invocation.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/exit_status.hpp"
#include "invoke/ending_statement.hpp"

#include "platform/exception_type.hpp"
#include "platform/thread_identity.hpp"

namespace runner {
namespace {

std::atomic<const FailureReporting*> in_process_reporting{nullptr};

void call_unguarded(const TestDescriptor& test, CallResult& result) {
    if (test.function == nullptr) {
        result.returned_failure = "the test has no function to run";
        return;
    }
    TestOutcome outcome = test.function();
    if (!outcome.ok()) result.returned_failure = std::move(outcome.failure);
}

// A test that forks and lets the copy return brings the copy back here: it is not the process
// the run belongs to, and running on would run or report tests a second time. It ends at once,
// with nothing flushed (its buffers hold the original's unwritten output too), its status telling
// whoever waits for it whether its part of the test passed. Nothing is allocated before: a copy
// made from a process with other threads holds only the forking one, and an allocator lock one of
// the others held at that moment stays locked in the copy for good.
void end_if_a_copy(long process, const CallResult& result, const ExpectationLog& log) {
    if (current_process_id() == process) return;
    const bool passed = !result.returned_failure && !result.raised && log.size() == 0;
    std::_Exit(passed ? exit_success : exit_failure);
}

}  // namespace

InProcessReporting::InProcessReporting(const FailureReporting& reporting) {
    in_process_reporting.store(&reporting);
}

InProcessReporting::~InProcessReporting() {
    in_process_reporting.store(nullptr);
}

const FailureReporting* InProcessReporting::current() {
    return in_process_reporting.load();
}

CallResult call_test_function(const TestDescriptor& test, ExpectationLog& log) {
    const long process = current_process_id();
    begin_ending_statements(test);
    CallResult result;
    std::size_t stopped_after = 0;
    {
        const ExpectationScope scope(log);
#if defined(__cpp_exceptions)
        try {
            call_unguarded(test, result);
        } catch (const CheckFailure& failure) {
            result.raised = RaisedFailure{failure.message, failure.location, failure.trace};
            stopped_after = failure.expectations_before;
        } catch (const std::exception& error) {
            result.raised = RaisedFailure{"the test threw an exception of type " +
                                              current_exception_type_name() + ": " + error.what(),
                                          std::nullopt, std::nullopt};
            stopped_after = log.size();
        } catch (...) {
            result.raised = RaisedFailure{
                "the test threw an exception of type " + current_exception_type_name(),
                std::nullopt, std::nullopt};
            stopped_after = log.size();
        }
#else
        // A failed check cannot unwind here: it ends the process (see stop_test_without_unwinding).
        call_unguarded(test, result);
#endif
    }
    end_if_a_copy(process, result, log);
    // A returned failure has no report of its own; beside failed expectations it becomes the
    // last of the raised ones, so that all of them are reported together.
    if (log.size() > 0 && result.returned_failure) {
        result.raised =
            RaisedFailure{std::move(*result.returned_failure), std::nullopt, std::nullopt};
        result.returned_failure.reset();
        stopped_after = log.size();
    }
    result.raised = log.combine(std::move(result.raised), stopped_after);
    return result;
}

namespace {

void call_and_report(const TestDescriptor& test, const InvocationContext& context,
                     Invocation& result) {
    CallResult call = call_test_function(test);
    if (call.returned_failure) {
        result.failure = std::move(call.returned_failure);
        result.returned_failure = true;
    } else if (call.raised) {
        const RaisedFailure& raised = *call.raised;
        std::cerr << context.failures->report(test.name, current_os_thread_id(), raised.location,
                                              raised.message,
                                              raised.trace ? &*raised.trace : nullptr)
                  << std::flush;
        result.failure = std::move(call.raised->message);
    }
}

}  // namespace

Invocation invoke_test(const TestDescriptor& test, const InvocationContext& context,
                       CaptureSink& sink) {
    Invocation result;
    const auto start = std::chrono::steady_clock::now();
    if (context.capture != nullptr) {
        StreamRouting::Scope scope(*context.capture, sink);
        call_and_report(test, context, result);
    } else {
        call_and_report(test, context, result);
    }
    result.elapsed = std::chrono::steady_clock::now() - start;
    return result;
}

}  // namespace runner
