#pragma once

// The process's environment variables. Only the options stage reads them (through one
// Environment, once per run); a child process started for one test removes its report channel
// here so that the programs its test starts do not inherit it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

// Reads one environment variable, as UTF-8; injected so that the options stage stays pure and
// testable.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's real environment.
Environment process_environment();

// Removes the variable from the process's environment, for the programs it starts.
void remove_from_environment(std::string_view name);

// The environment a started program gets (POSIX): the process's own, unread, as "NAME=VALUE"
// entries, with these variables set on top.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& variables);

}  // namespace runner
