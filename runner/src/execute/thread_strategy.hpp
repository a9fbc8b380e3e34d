#pragma once

// Tests on threads of the runner's own process.

#include <cstddef>
#include <memory>

#include "capture/stream_routing.hpp"
#include "execute/run_config.hpp"
#include "execute/strategy.hpp"
#include "invoke/failure_report.hpp"

namespace runner {

// Each test on a new thread named after it; a test whose thread cannot be created runs on the
// calling thread. `capture` is null when output capture is off.
std::unique_ptr<TestStrategy> thread_strategy(std::size_t worker_count, StreamRouting* capture,
                                              std::shared_ptr<FailureReporting> failures,
                                              ThreadStarter start_thread);

}  // namespace runner
