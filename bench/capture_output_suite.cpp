// Two tests that write N MiB through std::cout in 100-byte lines, one passing and one failing:
// `CAPTURE_MIB=N capture_output_suite [runner options]`. Their peak memory against a run with
// --no-capture shows what holding a test's captured output costs the runner.

#include <cstdlib>
#include <iostream>
#include <string>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"

namespace {

void write_output() {
    const char* mib = std::getenv("CAPTURE_MIB");
    const std::size_t bytes = static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 1) << 20;
    std::string line(99, 'x');
    line += '\n';
    for (std::size_t written = 0; written < bytes; written += line.size()) std::cout << line;
}

runner::TestOutcome writes_and_passes() {
    return runner::run_test_case([] { write_output(); });
}

runner::TestOutcome writes_and_fails() {
    return runner::run_test_case([] {
        write_output();
        runner::fail("failed after writing its output");
    });
}

constexpr runner::TestDescriptor tests[] = {
    {.name = "writes_and_fails", .function = writes_and_fails},
    {.name = "writes_and_passes", .function = writes_and_passes},
};
constexpr const runner::TestDescriptor* registry[] = {&tests[0], &tests[1]};

}  // namespace

int main(int argc, char** argv) {
    return runner::run_tests_main(std::vector<std::string>(argv, argv + argc), registry);
}
