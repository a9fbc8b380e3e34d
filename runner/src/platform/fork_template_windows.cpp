#include "platform/fork_template.hpp"

namespace runner {

// Windows has no fork: every child is started afresh.
std::optional<std::vector<std::string>> serve_as_template(std::string_view) {
    return std::nullopt;
}

}  // namespace runner
