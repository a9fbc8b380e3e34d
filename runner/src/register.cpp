#include <algorithm>
#include <string>
#include <tuple>

#include "mirrel/runner/main.hpp"
#include "mirrel/runner/register.hpp"

namespace runner {
namespace {

// The first node of the program's registry. A function-local static, so that a test registered
// from another file's static initialisation finds it ready whatever the order of files.
const detail::AutoTest*& registry_head() {
    static const detail::AutoTest* head = nullptr;
    return head;
}

}  // namespace

detail::AutoTest::AutoTest(std::string_view name, const char* file, std::uint32_t line,
                           TestFunction function, const TestAttributes& attributes) noexcept
    : descriptor_{.name = name,
                  .ignore = attributes.ignore,
                  .ignore_message = attributes.ignore_message,
                  .source_file = file,
                  .start_line = line,
                  .end_line = line,
                  .should_fail = attributes.should_fail,
                  .test_type = attributes.test_type,
                  .function = function},
      next_(registry_head()) {
    registry_head() = this;
}

std::vector<const TestDescriptor*> registered_tests() {
    std::vector<const TestDescriptor*> tests;
    for (const detail::AutoTest* node = registry_head(); node != nullptr; node = node->next()) {
        tests.push_back(&node->descriptor());
    }
    std::sort(tests.begin(), tests.end(), [](const TestDescriptor* a, const TestDescriptor* b) {
        return std::tie(a->name, a->source_file, a->start_line) <
               std::tie(b->name, b->source_file, b->start_line);
    });
    return tests;
}

void test_main(int argc, char** argv) {
    const std::vector<const TestDescriptor*> tests = registered_tests();
    test_main_static(argc, argv, tests);
}

}  // namespace runner
