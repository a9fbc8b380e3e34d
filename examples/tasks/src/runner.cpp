/*
 * Looks tasks up by name in a fixed table, whose order is also the order of the listing.
 */
#include "runner.hpp"

#include <array>

namespace tasks {
namespace {

struct Task {
    std::string_view name;
    std::string_view output;
};

constexpr std::array<Task, 2> all_tasks{{{"greet", "hello\n"}, {"count", "1 2 3\n"}}};

}  // namespace

std::vector<std::string_view> task_names() {
    std::vector<std::string_view> names;
    for (const Task& task : all_tasks) names.push_back(task.name);
    return names;
}

// The first match returns from inside the loop, even with empty output when times is 0, so
// reaching the end means that no name matched.
std::optional<std::string> run_task(std::string_view name, unsigned times) {
    for (const Task& task : all_tasks) {
        if (task.name != name) continue;
        std::string output;
        for (unsigned i = 0; i < times; ++i) output += task.output;
        return output;
    }
    return std::nullopt;
}

}  // namespace tasks
