// A registry of N tests that never end, built at run time: `hung_suite N [runner options]`, N at
// most 100,000. Run with a time limit (MIRREL_TEST_TIMEOUT), every test times out:
// bench/measure_time_limits.py takes how soon each is reported past its limit, the peak memory
// against N and the processes left afterwards.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"
#include "synthetic_run.hpp"

namespace {

runner::TestOutcome hangs() {
    return runner::run_test_case([] {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<SyntheticRun> run = synthetic_run(argc, argv, 100'000);
    if (!run) return 2;
    std::vector<std::string> names(run->count);
    std::vector<runner::TestDescriptor> tests(run->count);
    std::vector<const runner::TestDescriptor*> registry(run->count);
    for (std::size_t i = 0; i < run->count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "hung_%06zu", i);
        names[i] = name;
        tests[i].name = names[i];
        tests[i].source_file = "bench/hung_suite.cpp";
        tests[i].function = hangs;
        registry[i] = &tests[i];
    }
    return runner::run_tests_main(run->runner_args, registry);
}
