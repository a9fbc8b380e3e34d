// A registry of N trivial passing tests built at run time: `synthetic_suite N [runner options]`,
// N at most 10,000,000.
// Its wall time and peak memory against N show whether the runner's cost per test is flat.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"
#include "synthetic_run.hpp"

namespace {

runner::TestOutcome trivial() {
    return runner::run_test_case([] {});
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view prefix = "synthetic_";
    constexpr std::size_t digits = 7;
    constexpr std::size_t width = prefix.size() + digits;
    // As many tests as the digits can name apart.
    constexpr std::size_t most_tests = 10'000'000;
    const std::optional<SyntheticRun> run = synthetic_run(argc, argv, most_tests);
    if (!run) return 2;
    const std::size_t count = run->count;
    // Built the way a program's own registry costs little at start-up (each child builds it
    // again): the names side by side in one block, written digit by digit.
    std::vector<char> names(count * width);
    std::vector<runner::TestDescriptor> tests(count);
    std::vector<const runner::TestDescriptor*> registry(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* name = names.data() + i * width;
        std::memcpy(name, prefix.data(), prefix.size());
        std::size_t value = i;
        for (std::size_t d = width; d > prefix.size(); --d, value /= 10) {
            name[d - 1] = static_cast<char>('0' + value % 10);
        }
        tests[i].name = std::string_view(name, width);
        tests[i].source_file = "bench/synthetic_suite.cpp";
        tests[i].test_type = runner::TestType::integration;
        tests[i].function = trivial;
        registry[i] = &tests[i];
    }
    return runner::run_tests_main(run->runner_args, registry);
}
