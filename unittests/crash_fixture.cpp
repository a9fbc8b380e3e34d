// A test program whose cases end their process in every way a C++ test can: a bad memory access,
// abort, exit, std::terminate, plus output written below the C++ streams (C stdio, a program it
// starts, more than a pipe holds) and a failed check. Run as a process by the isolation tests.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"

namespace {

using runner::TestDescriptor;
using runner::TestOutcome;

constexpr TestDescriptor make(std::string_view name, runner::TestFunction function,
                              std::uint32_t line) {
    TestDescriptor test{};
    test.name = name;
    test.source_file = "unittests/crash_fixture.cpp";
    test.start_line = line;
    test.start_col = 4;
    test.end_line = line;
    test.end_col = static_cast<std::uint32_t>(4 + name.size());
    test.test_type = runner::TestType::unit;
    test.function = function;
    return test;
}

// An address the compiler cannot prove invalid, so the store really happens.
volatile std::uintptr_t unmapped_address = 16;

constexpr TestDescriptor aborts = make(
    "aborts", [] { return runner::run_test_case([] { std::abort(); }); }, __LINE__);
constexpr TestDescriptor calls_exit = make(
    "calls_exit", [] { return runner::run_test_case([] { std::exit(3); }); }, __LINE__);
constexpr TestDescriptor fails_check = make(
    "fails_check",
    [] { return runner::run_test_case([] { runner::check_eq(std::string("left"), "right"); }); },
    __LINE__);
constexpr TestDescriptor passes = make(
    "passes", [] { return runner::run_test_case([] {}); }, __LINE__);
constexpr TestDescriptor printf_then_fails = make(
    "printf_then_fails",
    [] {
        return runner::run_test_case([] {
            std::printf("printed with printf\n");
            std::fprintf(stderr, "and to stderr\n");
            RUNNER_CHECK(1 + 1 == 3);
        });
    },
    __LINE__);
constexpr TestDescriptor prints_much = make(
    "prints_much",
    [] {
        return runner::run_test_case([] {
            // More than a pipe holds: the runner must read while the test writes.
            for (int i = 0; i < 4000; ++i)
                std::printf("%04d %s\n", i, std::string(60, 'x').c_str());
        });
    },
    __LINE__);
constexpr TestDescriptor segfaults = make(
    "segfaults",
    [] {
        return runner::run_test_case(
            [] { *reinterpret_cast<volatile int*>(unmapped_address) = 1; });
    },
    __LINE__);
constexpr TestDescriptor starts_a_program = make(
    "starts_a_program",
    [] {
        return runner::run_test_case(
            [] { RUNNER_CHECK(std::system("echo from a child program") == 0); });
    },
    __LINE__);
constexpr TestDescriptor terminates = make(
    "terminates", [] { return runner::run_test_case([] { std::terminate(); }); }, __LINE__);

// The case that overflows its stack is there only when CRASH_FIXTURE_OVERFLOW is set: sanitizers
// and valgrind take a stack overflow over in ways of their own, and their runs use the fixture
// as it is.
//
// Recursion that cannot become a loop: every call keeps a frame of its own until the stack ends.
int deeper(unsigned depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return 0;
    return deeper(depth - 1) + frame[0];
}
volatile unsigned unreachable_depth = ~0u;

constexpr TestDescriptor overflows_stack = make(
    "overflows_stack",
    [] { return runner::run_test_case([] { RUNNER_CHECK(deeper(unreachable_depth) != 1); }); },
    __LINE__);

constexpr const TestDescriptor* registry[] = {
    &aborts,      &calls_exit, &fails_check,      &passes,     &printf_then_fails,
    &prints_much, &segfaults,  &starts_a_program, &terminates,
};
constexpr const TestDescriptor* registry_with_overflow[] = {
    &aborts,      &calls_exit, &fails_check,      &overflows_stack, &passes, &printf_then_fails,
    &prints_much, &segfaults,  &starts_a_program, &terminates,
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("CRASH_FIXTURE_OVERFLOW") != nullptr) {
        runner::test_main_static(argc, argv, registry_with_overflow);
    } else {
        runner::test_main_static(argc, argv, registry);
    }
}
