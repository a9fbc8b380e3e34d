#pragma once

#include <optional>
#include <string>

#include "captured_output.hpp"
#include "events.hpp"
#include "failure_report.hpp"
#include "output_capture.hpp"
#include "runner/test.hpp"

namespace runner {

// What one run of a test function left behind, before its expected-failure marking is applied.
struct Invocation {
    // The failure's message when the function failed: a failed check, a returned failure or a
    // stray exception.
    std::optional<std::string> failure;
    // True when the failure was returned by the function rather than raised: its message is
    // shown as a note, since no failure report was written for it.
    bool returned_failure = false;
    CapturedOutput output;
    std::chrono::nanoseconds elapsed{0};
};

struct InvocationContext {
    OutputCapture* capture = nullptr;  // null when capture is off
    FailureReporting& failures;
};

// Runs the test's function on the calling thread, capturing its output. Never throws.
Invocation invoke_test(const TestDescriptor& test, InvocationContext& context);

// The test's result from its invocation: applies the expected-failure marking.
TestResult judge(const TestDescriptor& test, Invocation invocation);

}  // namespace runner
