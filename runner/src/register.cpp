/*
 * Collects tests through a linked list that builds itself: constructing a node puts it at the
 * head. When the run starts, the list is flattened into pointers in a sorted order, which go to
 * the runner together with the command line. Nodes have to be constructed before that point to be
 * seen.
 */
#include <algorithm>
#include <string>
#include <tuple>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/register.hpp"

namespace runner {
namespace {

// The first node of the program's registry. A function-local static, so that a test registered
// from another file's static initialisation finds it ready whatever the order of files.
const detail::RegistryNode*& registry_head() {
    static const detail::RegistryNode* head = nullptr;
    return head;
}

}  // namespace

TestDescriptor detail::describe_test(std::string_view name, const char* file, std::uint32_t line,
                                     TestFunction function,
                                     const TestAttributes& attributes) noexcept {
    // Only one line is known here, so start and end are the same.
    return {.name = name,
            .ignore = attributes.ignore,
            .ignore_message = attributes.ignore_message,
            .source_file = file,
            .start_line = line,
            .end_line = line,
            .should_fail = attributes.should_fail,
            .test_type = attributes.test_type,
            .function = function,
            .exclusive = attributes.exclusive};
}

// The old head is read into next_ before the body replaces it, so the list runs from newest to
// oldest. The list keeps this node's address, so the node must neither move nor die while the list
// is used.
detail::RegistryNode::RegistryNode(std::span<const TestDescriptor> tests) noexcept
    : tests_(tests), next_(registry_head()) {
    registry_head() = this;
}

std::vector<const TestDescriptor*> registered_tests() {
    std::vector<std::span<const TestDescriptor>> nodes;
    for (const detail::RegistryNode* node = registry_head(); node != nullptr; node = node->next()) {
        // The comparison below calls front(), which is undefined on an empty span.
        if (!node->tests().empty()) nodes.push_back(node->tests());
    }
    // Whole nodes are ordered by their first test, so construction order doesn't show. Tests
    // inside a node keep their order: {b, a} and {c} give b, a, c.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.front().name, a.front().source_file, a.front().start_line) <
               std::tie(b.front().name, b.front().source_file, b.front().start_line);
    });
    std::vector<const TestDescriptor*> tests;
    for (const std::span<const TestDescriptor> node : nodes) {
        // These point into the nodes' own arrays, which must outlive the result.
        for (const TestDescriptor& test : node) tests.push_back(&test);
    }
    return tests;
}

void test_main(int argc, char** argv) {
    const std::vector<const TestDescriptor*> tests = registered_tests();
    test_main_static(argc, argv, tests);
}

}  // namespace runner
