// No template where there is no fork (Windows): every child is started afresh.

#include "platform/fork_template.hpp"

namespace runner {

std::optional<std::vector<std::string>> serve_as_template(std::string_view) {
    return std::nullopt;
}

}  // namespace runner
