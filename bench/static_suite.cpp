// N trivial passing tests from a table made at compile time: `static_suite N [runner options]`,
// N at most 10,000.
//
// A program's own tests are declared where they are written (RUNNER_TEST) or listed in a static
// table, so starting it builds little more than a list of pointers. Each test in a child process
// starts the program again, so a registry built at run time (bench/synthetic_suite.cpp) grows the
// cost of every child with N; this one does not, and what grows with N is the runner's own work.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"
#include "synthetic_run.hpp"

namespace {

constexpr std::size_t most_tests = 10000;
constexpr std::string_view prefix = "synthetic_";
constexpr std::size_t digits = 5;
constexpr std::size_t name_width = prefix.size() + digits;

runner::TestOutcome trivial() {
    return runner::run_test_case([] {});
}

// "synthetic_00000" to "synthetic_09999", side by side.
constexpr std::array<char, most_tests* name_width> names = [] {
    std::array<char, most_tests * name_width> out{};
    for (std::size_t i = 0; i < most_tests; ++i) {
        for (std::size_t c = 0; c < prefix.size(); ++c) out[i * name_width + c] = prefix[c];
        std::size_t value = i;
        for (std::size_t d = name_width; d > prefix.size(); --d, value /= 10) {
            out[i * name_width + d - 1] = static_cast<char>('0' + value % 10);
        }
    }
    return out;
}();

constexpr std::array<runner::TestDescriptor, most_tests> tests = [] {
    std::array<runner::TestDescriptor, most_tests> out{};
    for (std::size_t i = 0; i < most_tests; ++i) {
        out[i].name = std::string_view(names.data() + i * name_width, name_width);
        out[i].source_file = "bench/synthetic_suite.cpp";
        out[i].test_type = runner::TestType::integration;
        out[i].function = trivial;
    }
    return out;
}();

}  // namespace

int main(int argc, char** argv) {
    const std::optional<SyntheticRun> run = synthetic_run(argc, argv, most_tests);
    if (!run) return 2;
    std::vector<const runner::TestDescriptor*> registry(run->count);
    for (std::size_t i = 0; i < run->count; ++i) registry[i] = &tests[i];
    return runner::run_tests_main(run->runner_args, registry);
}
