#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

namespace runner {

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated name.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

void remove_from_environment(std::string_view name) {
    ::unsetenv(std::string(name).c_str());
}

}  // namespace runner
