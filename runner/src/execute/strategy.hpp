#pragma once

// How the executor gets a test run: on a thread of the runner's own process
// (execute/thread_strategy.hpp), or in a child process of its own (execute/child_strategy.hpp).
// The executor decides what starts when and reports; a strategy only runs.

#include <chrono>
#include <cstddef>
#include <optional>

#include <string>
#include <vector>

#include "invoke/invocation.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

struct FinishedTest {
    std::size_t id = 0;
    Invocation invocation;
};

// A test the executor stopped for running out of time.
struct StoppedTest {
    // What it left: its output so far (a whole invocation when it finished on its own after all).
    Invocation invocation;
    // False when the test turned out to have finished before it could be stopped.
    bool cut_short = true;
};

class TestStrategy {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~TestStrategy() = default;

    // Starts the test under this id. A test that cannot be started the strategy's way is run or
    // failed at once instead, and its invocation returned. Starting does not wait past `act_by`
    // (the next moment the executor has a limit to enforce) for anything but the test itself.
    virtual std::optional<Invocation> start(std::size_t id, const TestDescriptor& test,
                                            std::optional<Clock::time_point> act_by) = 0;

    // The next test to finish; empty when the deadline came first.
    virtual std::optional<FinishedTest> wait(std::optional<Clock::time_point> deadline) = 0;

    // Stops a running test that is out of time: a child process is ended with everything it
    // started; a thread, which nothing can end, is left to itself and never waited for again.
    virtual StoppedTest stop(std::size_t id) = 0;

    // The names of stopped tests whose threads still run.
    virtual std::vector<std::string> left_running() const { return {}; }
};

}  // namespace runner
