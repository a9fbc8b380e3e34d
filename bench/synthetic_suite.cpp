// A registry of N trivial passing tests run by the runner: `synthetic_suite N [runner options]`.
// Isolated runs start each test as `synthetic_suite TEST_NAME`, so the count is handed down in
// SYNTHETIC_TESTS, which a run sets for its children too.
// Its wall time and peak memory against N show whether the runner's cost per test is flat.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

runner::TestOutcome trivial() {
    return runner::run_test_case([] {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [runner options]\n", argv[0]);
        return 2;
    }
    const char* inherited = std::getenv("SYNTHETIC_TESTS");
    if (inherited == nullptr) setenv("SYNTHETIC_TESTS", argv[1], 1);
    const std::size_t count = std::stoul(inherited != nullptr ? inherited : argv[1]);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "synthetic_%07zu", i);
        names.emplace_back(name);
    }
    std::vector<runner::TestDescriptor> tests(count);
    std::vector<const runner::TestDescriptor*> registry(count);
    for (std::size_t i = 0; i < count; ++i) {
        tests[i].name = names[i];
        tests[i].source_file = "bench/synthetic_suite.cpp";
        tests[i].test_type = runner::TestType::integration;
        tests[i].function = trivial;
        registry[i] = &tests[i];
    }
    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), argv + (inherited != nullptr ? 1 : 2), argv + argc);
    return runner::run_tests_main(args, registry);
}
