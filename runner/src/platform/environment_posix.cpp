#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

namespace runner {

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated name; the environment is only read, never changed.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace runner
