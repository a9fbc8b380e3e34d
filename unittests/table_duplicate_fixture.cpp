// Two rows of one table with the same name: the program must refuse to start.

#include <string_view>

#include <mirrel/runner/register.hpp>
#include <mirrel/runner/table.hpp>

namespace {

struct Named {
    std::string_view name;
    int value;
};
constexpr Named twice_named[] = {{"first", 1}, {"same", 2}, {"same", 3}};

}  // namespace

RUNNER_TABLE_TEST(twice, twice_named, row) {
    runner::check_ne(row.value, 0);
}
