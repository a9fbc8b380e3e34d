/*
 * Finds names registered more than once by sorting registry positions, not the entries themselves,
 * so that equal names become neighbours. One pass over the sorted positions then turns each group
 * of two or more into a message.
 */
#include "select/duplicate_names.hpp"

#include <algorithm>
#include <cstddef>

#include "mirrel/debugrepr/debug_text.hpp"

namespace runner {

std::vector<std::string> duplicate_name_problems(Registry registry) {
    // Positions sorted by name, a stable sort keeping each name's entries in registry order.
    std::vector<std::size_t> by_name(registry.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    std::stable_sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
        return registry[a]->name < registry[b]->name;
    });

    std::vector<std::string> problems;
    // Each round handles one group of equal names, the positions from first up to but not
    // including end. For names b, a, b the sorted positions are 1, 0, 2: the group of a has length
    // 1 and is passed over, that of b has length 2 and is reported.
    for (std::size_t first = 0; first < by_name.size();) {
        std::size_t end = first + 1;
        const std::string_view name = registry[by_name[first]]->name;
        while (end < by_name.size() && registry[by_name[end]]->name == name) ++end;
        if (end - first > 1) {
            std::string message = "the test name `" + debugrepr::escape_for_message(name) +
                                  "` is registered " + std::to_string(end - first) + " times: ";
            for (std::size_t i = first; i < end; ++i) {
                const TestDescriptor& test = *registry[by_name[i]];
                // Three places read "A:1, B:2 and C:3".
                if (i > first) message += i + 1 == end ? " and " : ", ";
                message += debugrepr::escape_for_message(test.source_file) + ":" +
                           std::to_string(test.start_line);
            }
            problems.push_back(std::move(message));
        }
        first = end;
    }
    return problems;
}

}  // namespace runner
