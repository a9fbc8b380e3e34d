#pragma once

// How the executor gets a test run: on a thread of the runner's own process, or in a child
// process of its own. The executor decides what starts when and reports; a strategy only runs.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "execute/failure_report.hpp"
#include "capture/output_capture.hpp"
#include "options/options.hpp"
#include "run.hpp"
#include "execute/test_invocation.hpp"

namespace runner {

struct FinishedTest {
    std::size_t id = 0;
    Invocation invocation;
};

class TestStrategy {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~TestStrategy() = default;

    // Starts the test under this id. A test that cannot be started the strategy's way is run or
    // failed at once instead, and its invocation returned.
    virtual std::optional<Invocation> start(std::size_t id, const TestDescriptor& test) = 0;

    // The next test to finish; empty when the deadline came first.
    virtual std::optional<FinishedTest> wait(std::optional<Clock::time_point> deadline) = 0;
};

// Each test on a new thread named after it; a test whose thread cannot be created runs on the
// calling thread. `capture` is null when output capture is off.
std::unique_ptr<TestStrategy> thread_strategy(std::size_t worker_count, OutputCapture* capture,
                                              FailureReporting& failures,
                                              ThreadStarter start_thread);

// Each test in a child process started afresh from the running program, under `program_name`,
// for the test at its position in `registry`, which every test given to start() belongs to.
std::unique_ptr<TestStrategy> child_process_strategy(std::string program_name,
                                                     std::span<const TestDescriptor> registry,
                                                     bool capture, FailureReporting& failures);

}  // namespace runner
