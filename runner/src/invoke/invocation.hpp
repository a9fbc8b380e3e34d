#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/test_output.hpp"
#include "capture/stream_routing.hpp"
#include "invoke/expectations.hpp"
#include "invoke/failure_report.hpp"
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
    // With a cause: true when the runner ended the test (its timeout, the run's deadline) rather
    // than the test's process ending by itself.
    bool ended_by_runner = false;
    TestOutput output;
    std::chrono::nanoseconds elapsed{0};
};

// What calling a test function gave: success, a returned failure, or a raised one (failed
// expectations are raised, together with whatever stopped the test).
struct CallResult {
    std::optional<std::string> returned_failure;
    std::optional<RaisedFailure> raised;
};

// Calls the test's function on the calling thread, recording its failed expectations in `log`.
// Never throws in a build that can unwind.
CallResult call_test_function(const TestDescriptor& test, ExpectationLog& log);
inline CallResult call_test_function(const TestDescriptor& test) {
    ExpectationLog log;
    return call_test_function(test, log);
}

// What a test's thread needs from its run; shared, since a thread the run has given up on may
// still report a failure after the run is over.
struct InvocationContext {
    StreamRouting* capture = nullptr;  // null when capture is off
    std::shared_ptr<FailureReporting> failures;
};

// While it exists, a failed check that cannot unwind in a test this process runs itself (and so
// ends the process, see detail::stop_test_without_unwinding) is reported as `reporting` reports
// the run's failures. One at a time in a process.
class InProcessReporting {
  public:
    explicit InProcessReporting(const FailureReporting& reporting);
    ~InProcessReporting();
    InProcessReporting(const InProcessReporting&) = delete;
    InProcessReporting& operator=(const InProcessReporting&) = delete;

    // The reporting of the run in progress; null when no run has tests in this process.
    static const FailureReporting* current();
};

// Runs the test's function on the calling thread, its output captured into `sink` (unless
// capture is off), where the caller takes it from: the invocation returned holds no output.
// Never throws.
Invocation invoke_test(const TestDescriptor& test, const InvocationContext& context,
                       CaptureSink& sink);

}  // namespace runner
