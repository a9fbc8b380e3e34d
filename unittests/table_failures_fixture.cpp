// A table whose rows mostly fail (an absolute value that forgets negative numbers), handed to
// the runner in a static registry of the program's own rather than registered by a macro.

#include <vector>

#include <mirrel/runner/main.hpp>
#include <mirrel/runner/table.hpp>

namespace {

int forgetful_abs(int value) {
    return value;
}

struct Absolute {
    int input;
    int expected;
};
constexpr Absolute absolutes[] = {{1, 1}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}};

void absolute(const Absolute& row) {
    runner::check_eq(forgetful_abs(row.input), row.expected);
}

const runner::TableTests<absolutes, absolute> absolute_tests("absolute", __FILE__, __LINE__);

}  // namespace

int main(int argc, char** argv) {
    std::vector<const runner::TestDescriptor*> registry;
    for (const runner::TestDescriptor& test : absolute_tests.tests()) registry.push_back(&test);
    runner::test_main_static(argc, argv, registry);
}
