#pragma once

#include <optional>
#include <string>

#include "capture/captured_output.hpp"
#include "execute/events.hpp"
#include "execute/failure_report.hpp"
#include "capture/output_capture.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// What one run of a test function left behind, before its expected-failure marking is applied.
struct Invocation {
    // The failure's message when the function failed: a failed check, a returned failure or a
    // stray exception.
    std::optional<std::string> failure;
    // True when the failure was returned by the function rather than raised: its message is
    // shown as a note, since no failure report was written for it.
    bool returned_failure = false;
    // Set when the test's process ended before the test did: the cause. Such a test fails
    // whatever its expected-failure marking says, since no check failed.
    std::optional<std::string> crash;
    CapturedOutput output;
    std::chrono::nanoseconds elapsed{0};
};

// A failure raised while a test function ran: a failed check, or a stray exception.
struct RaisedFailure {
    std::string message;
    std::optional<SourceLocation> location;  // absent for an exception
    std::optional<StackTrace> trace;         // absent for an exception
};

// What calling a test function gave: success, a returned failure, or a raised one.
struct CallResult {
    std::optional<std::string> returned_failure;
    std::optional<RaisedFailure> raised;
};

// Calls the test's function on the calling thread. Never throws in a build that can unwind.
CallResult call_test_function(const TestDescriptor& test);

struct InvocationContext {
    OutputCapture* capture = nullptr;  // null when capture is off
    FailureReporting& failures;
};

// Runs the test's function on the calling thread, capturing its output. Never throws.
Invocation invoke_test(const TestDescriptor& test, InvocationContext& context);

// The test's result from its invocation: applies the expected-failure marking.
TestResult judge(const TestDescriptor& test, Invocation invocation);

}  // namespace runner
