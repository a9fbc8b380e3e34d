#pragma once

// The failed expectations of one running test. A test's thread records into the log that the
// invocation installed for it; in a test's own child process every thread does, since nothing
// else runs there. At the end the log and the failure that stopped the test, if one did, become
// the test's one failure.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirrel/runner/source_location.hpp"
#include "mirrel/runner/stack_trace.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// A failure raised while a test function ran: a failed check, or a stray exception.
struct RaisedFailure {
    std::string message;
    std::optional<SourceLocation> location;  // absent for an exception
    std::optional<StackTrace> trace;         // absent for an exception
};

class ExpectationLog {
  public:
    void record(CheckFailure failure) noexcept;
    void record_unwritten(SourceLocation location) noexcept;
    std::size_t size() const noexcept;

    // The test's failure: the expectations in the order they failed, with `stopped` (the failure
    // that ended the test, raised after `stopped_after` of them) in its place. Nothing when
    // nothing failed.
    std::optional<RaisedFailure> combine(std::optional<RaisedFailure> stopped,
                                         std::size_t stopped_after) const;

  private:
    mutable std::mutex mutex_;
    std::vector<CheckFailure> failures_;
    std::size_t unwritten_ = 0;  // failures whose record could not be kept
};

// Installs a log for the calling thread for its lifetime (and, with `whole_process`, for every
// thread of the process that has none: a test's child process).
class ExpectationScope {
  public:
    explicit ExpectationScope(ExpectationLog& log, bool whole_process = false);
    ~ExpectationScope();
    ExpectationScope(const ExpectationScope&) = delete;
    ExpectationScope& operator=(const ExpectationScope&) = delete;

  private:
    ExpectationLog* previous_;
    bool whole_process_;
};

// The log of the test that runs on the calling thread, or null.
ExpectationLog* current_expectation_log() noexcept;

}  // namespace runner
