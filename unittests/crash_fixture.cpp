// Test cases that end their process in every way C++ allows, write below its streams, or fail.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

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
            [] { runner::check_eq(std::system("echo from a child program"), 0); });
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

// More ways out, and a test to be running on another thread when they are taken, there only when
// CRASH_FIXTURE_EXITS is set: the whole-suite checks count the cases above.
constexpr TestDescriptor exits_from_a_thread = make(
    "exits_from_a_thread",
    [] { return runner::run_test_case([] { std::thread([] { std::exit(6); }).join(); }); },
    __LINE__);
constexpr TestDescriptor prints_then_exits = make(
    "prints_then_exits",
    [] {
        return runner::run_test_case([] {
            std::cout << "the configuration is missing" << std::endl;
            std::exit(5);
        });
    },
    __LINE__);
// Windows' older C runtime (msvcrt), which MinGW links by default, has no quick_exit.
#if !defined(_WIN32) || defined(_UCRT)
#define CRASH_FIXTURE_HAS_QUICK_EXIT
constexpr TestDescriptor quick_exits = make(
    "quick_exits", [] { return runner::run_test_case([] { std::quick_exit(4); }); }, __LINE__);
#endif
constexpr TestDescriptor waits_ten_seconds = make(
    "waits_ten_seconds",
    [] {
        return runner::run_test_case([] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
    },
    __LINE__);

constexpr const TestDescriptor* registry[] = {
    &aborts,      &calls_exit, &fails_check,      &passes,     &printf_then_fails,
    &prints_much, &segfaults,  &starts_a_program, &terminates,
};
constexpr const TestDescriptor* registry_with_overflow[] = {
    &aborts,      &calls_exit, &fails_check,      &overflows_stack, &passes, &printf_then_fails,
    &prints_much, &segfaults,  &starts_a_program, &terminates,
};
// The waiting test first, so that it is running by the time a later one exits.
constexpr const TestDescriptor* registry_with_exits[] = {
    &waits_ten_seconds, &aborts,           &exits_from_a_thread, &calls_exit, &fails_check, &passes,
    &printf_then_fails, &prints_much,      &prints_then_exits,
#if defined(CRASH_FIXTURE_HAS_QUICK_EXIT)
    &quick_exits,
#endif
    &segfaults,         &starts_a_program, &terminates,
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("CRASH_FIXTURE_OVERFLOW") != nullptr) {
        runner::test_main_static(argc, argv, registry_with_overflow);
    } else if (std::getenv("CRASH_FIXTURE_EXITS") != nullptr) {
        runner::test_main_static(argc, argv, registry_with_exits);
    } else {
        runner::test_main_static(argc, argv, registry);
    }
}
