#pragma once

// The knobs of a run that a test program does not normally touch: the runner's own tests use them
// to shorten waits and to simulate failures of the platform.

#include <chrono>
#include <functional>
#include <thread>

namespace runner {

// Starts a thread running `body`; throws std::system_error when no thread can be created.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

struct RunConfig {
    // How long a test runs before it is announced as slow (once).
    std::chrono::milliseconds slow_threshold = std::chrono::seconds(60);
    // How each test's thread is created; empty means std::thread.
    ThreadStarter start_thread;
};

}  // namespace runner
