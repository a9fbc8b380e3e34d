#pragma once

// Registering tests without a hand-kept list: each RUNNER_TEST adds itself to the program's
// registry while the program starts, and runner::test_main runs that registry (in name order).
//
//     RUNNER_TEST(adds_up) { runner::check_eq(1 + 1, 2); }
//     RUNNER_TEST(needs_network, .ignore = true, .ignore_message = "no network in CI") { ... }
//     RUNNER_TEST(refuses_zero, .should_fail = "division by zero") { ... }
//     RUNNER_TEST(sets_the_locale, .exclusive = true) { ... }
//
// The words after the name set the test's attributes (runner::TestAttributes), in the order
// they are declared there; `.should_fail` takes `true` or a text the failure message must
// contain (runner::ShouldFail). Link mirrel::runner_main for a ready-made main, or call
// runner::test_main from your own. A table of cases as one test per row: mirrel/runner/table.hpp;
// one body over several types: RUNNER_TYPED_TEST; a body with a shared set-up: RUNNER_FIXTURE_TEST.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mirrel/runner/checks.hpp"
#include "mirrel/runner/context.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// What a registered test may declare besides its name and body.
struct TestAttributes {
    bool ignore = false;
    std::optional<std::string_view> ignore_message{};
    ShouldFail should_fail{};
    TestType test_type = TestType::unit;
    bool exclusive = false;  // no other test runs while this one does
};

// The tests registered so far, sorted by name (then by source position), so that the order does
// not depend on the order in which the linker placed the files. A table's rows stay together, in
// the table's order, where its first row's name puts them.
std::vector<const TestDescriptor*> registered_tests();

// Runs the registered tests with the process's arguments: returns when the run passed, otherwise
// ends the process with the run's exit status (101).
void test_main(int argc, char** argv);

namespace detail {

// The descriptor of a registered test: its name, place and function, and what it declares.
TestDescriptor describe_test(std::string_view name, const char* file, std::uint32_t line,
                             TestFunction function, const TestAttributes& attributes) noexcept;

// A node of the program's registry: one test, or the rows of a table, linked to the registry as
// it is constructed. Constructed only at static initialisation, before main starts any thread.
// The tests it names must outlive it and keep their place.
class RegistryNode {
  public:
    explicit RegistryNode(std::span<const TestDescriptor> tests) noexcept;
    RegistryNode(const RegistryNode&) = delete;
    RegistryNode& operator=(const RegistryNode&) = delete;

    std::span<const TestDescriptor> tests() const { return tests_; }
    const RegistryNode* next() const { return next_; }

  private:
    std::span<const TestDescriptor> tests_;
    const RegistryNode* next_;
};

// One registered test.
class AutoTest {
  public:
    AutoTest(std::string_view name, const char* file, std::uint32_t line, TestFunction function,
             const TestAttributes& attributes) noexcept
        : descriptor_(describe_test(name, file, line, function, attributes)),
          node_({&descriptor_, 1}) {}

    const TestDescriptor& descriptor() const { return descriptor_; }

  private:
    TestDescriptor descriptor_;
    RegistryNode node_;
};

}  // namespace detail
}  // namespace runner

#define RUNNER_DETAIL_CONCAT_(a, b) a##b
#define RUNNER_DETAIL_CONCAT(a, b) RUNNER_DETAIL_CONCAT_(a, b)

// Defines the test `name` (a function taking and returning nothing; a failed check stops it) and
// registers it. Use at namespace scope.
#define RUNNER_TEST(name, ...)                                                              \
    static void name();                                                                     \
    static const ::runner::detail::AutoTest RUNNER_DETAIL_CONCAT(runner_registered_, name){ \
        #name, __FILE__, __LINE__, [] { return ::runner::run_test_case(name); },            \
        ::runner::TestAttributes{__VA_ARGS__}};                                             \
    static void name()

// The other ways to register tests, available wherever RUNNER_TEST is.
#include "mirrel/runner/ending_checks.hpp"
#include "mirrel/runner/fixture_tests.hpp"
#include "mirrel/runner/statement_checks.hpp"
#include "mirrel/runner/typed_tests.hpp"
