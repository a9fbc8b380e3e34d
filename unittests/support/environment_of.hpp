#pragma once

// A made-up environment for the runner's option stage and reports: exactly these variables.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/environment.hpp"

namespace support {

using Variables = std::map<std::string, std::string>;

inline runner::Environment environment_of(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace support
