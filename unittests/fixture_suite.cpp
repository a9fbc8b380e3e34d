// A test program built with the runner whose cases exercise every path of a report: passing,
// failing, printing, ignored, expected to fail, throwing and slow cases. The end-to-end tests
// run it as a process and compare its whole output.
// Three variables shape it for those tests (they are the fixture's, not the runner's):
//   RUNNER_FIXTURE_SLOW_MS      the slow-test threshold in milliseconds (default: the runner's)
//   RUNNER_FIXTURE_NO_THREADS   when set, every thread creation fails as at a thread limit
//   RUNNER_FIXTURE_REGISTRY     "markup": one test whose name and message need escaping in JSON
//                               and XML; "many": 180 passing tests but many_100, which fails (long
//                               terse lines); "twins": two tests named twin, the second failing

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mirrel/runner/test.hpp"
#include "platform/command_line.hpp"
#include "run.hpp"

namespace {

using runner::ShouldFail;
using runner::TestDescriptor;
using runner::TestOutcome;
using runner::TestType;

constexpr std::string_view source = "unittests/fixture_suite.cpp";

constexpr TestDescriptor make(std::string_view name, runner::TestFunction function,
                              std::uint32_t line) {
    TestDescriptor test{};
    test.name = name;
    test.source_file = source;
    test.start_line = line;
    test.start_col = 4;
    test.end_line = line;
    test.end_col = static_cast<std::uint32_t>(4 + name.size());
    test.test_type = TestType::unit;
    test.function = function;
    return test;
}

constexpr TestDescriptor ignored(TestDescriptor test, std::optional<std::string_view> message) {
    test.ignore = true;
    test.ignore_message = message;
    return test;
}

constexpr TestDescriptor expected_to_fail(TestDescriptor test, std::string_view message = {}) {
    test.should_fail = message.empty() ? ShouldFail{ShouldFail::Kind::yes, {}}
                                       : ShouldFail{ShouldFail::Kind::yes_with_message, message};
    return test;
}

TestOutcome failing_check() {
    return runner::run_test_case([] { runner::check_eq(1 + 1, 3); });
}
TestOutcome passing() {
    return runner::run_test_case([] {});
}

constexpr TestDescriptor expected_failure_fails =
    expected_to_fail(make("expected_failure_fails", failing_check, __LINE__));
constexpr TestDescriptor expected_failure_passes =
    expected_to_fail(make("expected_failure_passes", passing, __LINE__));
constexpr TestDescriptor expected_message_matches =
    expected_to_fail(make("expected_message_matches", failing_check, __LINE__), "left == right");
constexpr TestDescriptor expected_message_mismatch =
    expected_to_fail(make("expected_message_mismatch", failing_check, __LINE__), "network is down");
constexpr TestDescriptor fails_check = make("fails_check", failing_check, __LINE__);
constexpr TestDescriptor ignored_plain = ignored(make("ignored_plain", passing, __LINE__), {});
constexpr TestDescriptor ignored_with_message =
    ignored(make("ignored_with_message", passing, __LINE__), "waits for the network");
constexpr TestDescriptor passes = make("passes", passing, __LINE__);
constexpr TestDescriptor prints_and_fails = make(
    "prints_and_fails",
    [] {
        return runner::run_test_case([] {
            std::cout << "to stdout\n";
            std::cerr << "to stderr\n";
            RUNNER_CHECK(1 > 2);
        });
    },
    __LINE__);
constexpr TestDescriptor prints_and_passes = make(
    "prints_and_passes",
    [] {
        return runner::run_test_case([] {
            std::cout << "out line" << std::endl;
            std::cerr << "err line\n";
            std::clog << "log line\n";
        });
    },
    __LINE__);
constexpr TestDescriptor returns_status = make(
    "returns_status", [] { return runner::run_test_case([] { return 3; }); }, __LINE__);
// Four times the slow-test threshold when the fixture is given one, so the case is surely slow.
std::chrono::milliseconds slow_case_time(400);

constexpr TestDescriptor slow = make(
    "slow",
    [] { return runner::run_test_case([] { std::this_thread::sleep_for(slow_case_time); }); },
    __LINE__);
constexpr TestDescriptor throws_int = make(
    "throws_int", [] { return runner::run_test_case([] { throw 7; }); }, __LINE__);
constexpr TestDescriptor throws_runtime_error = make(
    "throws_runtime_error",
    [] { return runner::run_test_case([] { throw std::runtime_error("disk on fire"); }); },
    __LINE__);

constexpr const TestDescriptor* main_registry[] = {
    &expected_failure_fails,
    &expected_failure_passes,
    &expected_message_matches,
    &expected_message_mismatch,
    &fails_check,
    &ignored_plain,
    &ignored_with_message,
    &passes,
    &prints_and_fails,
    &prints_and_passes,
    &returns_status,
    &slow,
    &throws_int,
    &throws_runtime_error,
};

// Quotes, markup, a CDATA end, a control character and a byte that is not UTF-8.
constexpr TestDescriptor markup = make(
    "markup \"q\" <a&b> ]]> \x01 \xff",
    [] {
        return runner::run_test_case([] {
            std::cout << "out <&> ]]> \x02 \xfe\n";
            runner::fail("message \"q\" <a&b> ]]> \x01 \xff");
        });
    },
    __LINE__);
constexpr const TestDescriptor* markup_registry[] = {&markup};

constexpr TestDescriptor twin_passes = make("twin", passing, __LINE__);
constexpr TestDescriptor twin_fails = make("twin", failing_check, __LINE__);
constexpr const TestDescriptor* twins_registry[] = {&twin_passes, &twin_fails};

// Built at start-up: the names must outlive the run, the registry only points at them.
struct ManyTests {
    std::vector<std::string> names;
    std::vector<TestDescriptor> tests;
    std::vector<const TestDescriptor*> registry;

    ManyTests() : names(180), tests(180), registry(180) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = "many_" + std::to_string(i);
            tests[i] = make(names[i], i == 100 ? failing_check : passing, 0);
            registry[i] = &tests[i];
        }
    }
};

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    runner::RunConfig config;
    if (auto slow_ms = variable("RUNNER_FIXTURE_SLOW_MS")) {
        config.slow_threshold = std::chrono::milliseconds(std::stoll(*slow_ms));
        slow_case_time = 4 * std::chrono::milliseconds(std::stoll(*slow_ms));
    }
    if (variable("RUNNER_FIXTURE_NO_THREADS")) {
        config.start_thread = [](std::function<void()>) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
    const std::optional<std::string> which = variable("RUNNER_FIXTURE_REGISTRY");
    const ManyTests many;
    const runner::Registry registry = which == "markup"  ? runner::Registry(markup_registry)
                                      : which == "many"  ? runner::Registry(many.registry)
                                      : which == "twins" ? runner::Registry(twins_registry)
                                                         : runner::Registry(main_registry);
    // The words as the runner's own main takes them: on Windows from the UTF-16 command line.
    return runner::run_tests_with(runner::command_line_words(argc, argv), registry,
                                  runner::process_environment(), config);
}
