#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Reads one environment variable; injected so option processing stays pure and testable.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's real environment.
Environment process_environment();

}  // namespace runner
