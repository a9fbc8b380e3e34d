#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tasks {

// The names of the tasks there are, in the order `tasks list` shows them.
std::vector<std::string_view> task_names();

// What running the task `name` `times` times prints; nothing when there is no such task.
std::optional<std::string> run_task(std::string_view name, unsigned times);

}  // namespace tasks
