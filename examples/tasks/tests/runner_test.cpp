// The tasks themselves.
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/runner/register.hpp"
#include "runner.hpp"

namespace {

RUNNER_TEST(tasks_are_listed_in_their_order) {
    runner::check_eq(tasks::task_names(), std::vector<std::string_view>{"greet", "count"});
}

// Zero times still yields a result, an empty text, which differs from the missing result of an
// unknown task.
RUNNER_TEST(a_task_runs_as_often_as_asked) {
    runner::check_eq(tasks::run_task("greet", 2), "hello\nhello\n");
    runner::check_eq(tasks::run_task("count", 0), "");
}

RUNNER_TEST(an_unknown_task_runs_nothing) {
    runner::check_eq(tasks::run_task("walk", 1), std::nullopt);
}

// Ignored, so the failure in its body shows only when ignored tests are asked for.
RUNNER_TEST(tasks_from_the_network, .ignore = true,
            .ignore_message = "there is no network task yet") {
    runner::fail("not written yet");
}

}  // namespace
