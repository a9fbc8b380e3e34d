// The command line of `tasks`, parsed as the program parses it.
#include <string>
#include <variant>
#include <vector>

#include "cli.hpp"
#include "mirrel/runner/register.hpp"

namespace {

// For lines that should parse: a report becomes a test failure showing its text, where std::get
// alone would throw std::bad_variant_access and say nothing about the line.
tasks::Invocation parsed(const std::vector<std::string>& args) {
    auto result = tasks::parse_command_line(args);
    if (auto* error = std::get_if<argparse::ErrorReport>(&result)) {
        runner::fail("expected a command, got: " + tasks::describe(*error));
    }
    return std::get<tasks::Invocation>(std::move(result));
}

RUNNER_TEST(run_takes_a_name_and_a_count) {
    const auto invocation = parsed({"tasks", "-v", "run", "greet", "--times", "3"});
    RUNNER_CHECK(invocation.verbose);
    const auto* run = std::get_if<tasks::Run>(&invocation.command);
    // A check ends the test when it fails, unlike an expectation, so the null pointer is not
    // dereferenced below.
    RUNNER_CHECK(run != nullptr);
    runner::check_eq(run->name, "greet");
    runner::check_eq(run->times, 3);
}

// Without --times the value comes from the default "1" in the argument table.
RUNNER_TEST(run_defaults_to_once) {
    const auto invocation = parsed({"tasks", "run", "count"});
    RUNNER_CHECK(!invocation.verbose);
    runner::check_eq(std::get<tasks::Run>(invocation.command).times, 1);
}

RUNNER_TEST(list_takes_nothing) {
    RUNNER_CHECK(std::holds_alternative<tasks::List>(parsed({"tasks", "list"}).command));
}

RUNNER_TEST(refuses_what_it_does_not_know) {
    // Kept in a variable because get_if returns a pointer into it.
    const auto unknown = tasks::parse_command_line({"tasks", "walk"});
    const auto* error = std::get_if<argparse::ErrorReport>(&unknown);
    RUNNER_CHECK(error != nullptr);
    runner::check_eq(error->kind, argparse::ErrorKind::invalid_subcommand);

    // The option is known here, but "x" is not an unsigned number, so the value is what gets
    // refused.
    const auto bad_count = tasks::parse_command_line({"tasks", "run", "greet", "--times", "x"});
    RUNNER_CHECK(std::holds_alternative<argparse::ErrorReport>(bad_count));
}

}  // namespace
