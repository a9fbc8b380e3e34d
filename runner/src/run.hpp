#pragma once

// The runner's entry with the knobs a test program does not normally touch: its own tests use
// them to shorten waits and to simulate failures of the platform.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "options/options.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// Starts a thread running `body`; throws std::system_error when no thread can be created.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

struct RunConfig {
    // How long a test runs before it is announced as slow (once).
    std::chrono::milliseconds slow_threshold = std::chrono::seconds(60);
    // How each test's thread is created; empty means std::thread.
    ThreadStarter start_thread;
};

// run_tests_main with an explicit environment and configuration, for registries of any shape:
// unlike run_tests_main it does not refuse a registry in which two tests share a name.
int run_tests_with(const std::vector<std::string>& args, Registry registry, const Environment& env,
                   const RunConfig& config);

}  // namespace runner
