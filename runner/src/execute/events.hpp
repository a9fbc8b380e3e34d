#pragma once

// What a run tells its reports, in firing order. The core knows no format: each report is a
// listener that turns these events into text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/test_output.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// too_slow: passed, but over the too-slow threshold of `--ensure-time`, which fails it. not_run:
// the run's deadline (its host's time budget) came before the test could start.
enum class ResultKind { ok, failed, ignored, too_slow, not_run };

// What made a failed test fail: its own verdict (a failed check, a returned failure, a stray
// exception, an expected failure that did not come), its process ending before it did, or the
// runner ending it (its timeout, the run's deadline).
enum class FailureCause { verdict, crash, ended_by_runner };

struct TestResult {
    const TestDescriptor* test = nullptr;
    ResultKind kind = ResultKind::ok;
    // A failure note (an expected failure that did not happen, a returned failure message), or
    // the ignore message of an ignored test.
    std::optional<std::string> message;
    // The message of a failure whose report already stands in the captured output (a failed
    // check, a stray exception), for reports that show a failure's message apart from its output.
    std::optional<std::string> raised_failure;
    FailureCause cause = FailureCause::verdict;  // for a failed test
    std::chrono::nanoseconds exec_time{0};
    // Everything captured while the test ran (null when nothing was), shared by the reports
    // that show it: a report that needs it later keeps the pointer, never a copy.
    std::shared_ptr<const TestOutput> output;
};

struct RunStart {
    std::size_t test_count = 0;
    std::optional<std::uint64_t> shuffle_seed;
    std::size_t worker_count = 1;
    // How long a test runs before it is announced as slow.
    std::chrono::milliseconds slow_threshold = std::chrono::seconds(60);
};

struct RunCounts {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::size_t total = 0;
    std::size_t not_run = 0;  // selected, but the run's time ran out before they started

    // Whether the run has succeeded: every selected test ran, and none failed.
    bool succeeded() const { return failed == 0 && not_run == 0; }
};

struct RunEnd {
    RunCounts counts;
    std::chrono::nanoseconds elapsed{0};
    const std::vector<TestResult>& successes;  // filled only when successes are shown
    const std::vector<TestResult>& failures;
    const std::vector<TestResult>& too_slow;
    const std::vector<TestResult>& not_run;
    // Set when exactly one test was selected: the report names it after the summary if it
    // was ignored with a message.
    const TestResult* only_result = nullptr;
};

class RunListener {
  public:
    virtual ~RunListener() = default;
    // The selection is made; nothing has run yet.
    virtual void on_run_start(const RunStart&) {}
    // A test is about to run (or to be reported as ignored).
    virtual void on_test_start(const TestDescriptor&) {}
    // A test has been running longer than the slow threshold; fired once per test.
    virtual void on_slow_test(const TestDescriptor&) {}
    // A test finished (or was skipped as ignored, or was not run for want of time, in which case
    // no start came before).
    virtual void on_test_result(const TestResult&) {}
    // Every started test has finished.
    virtual void on_run_end(const RunEnd&) {}
    // The first error met while writing, if any: the run stops starting tests once one is seen.
    virtual std::optional<std::error_code> write_error() const { return std::nullopt; }
};

}  // namespace runner
