/*
 * Reads, removes and merges environment variables through the C library and environ, copying
 * values out so that callers hold no pointers into the environment.
 */
#include "platform/environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

extern char** environ;

namespace runner {

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated name.
        const char* value = std::getenv(std::string(name).c_str());
        // A variable set to nothing gives an empty string; only an unset one gives nullopt.
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

void remove_from_environment(std::string_view name) {
    ::unsetenv(std::string(name).c_str());
}

std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // Inherited entries that are about to be set are left out, so the new value does not
        // compete with the old: A=1 and B=3 with A set to 2 give B=3, A=2.
        if (std::none_of(variables.begin(), variables.end(),
                         [&](const auto& variable) { return variable.first == name; }))
            result.emplace_back(text);
    }
    for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

}  // namespace runner
