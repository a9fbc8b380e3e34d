// Table rows with names that any listing or report shows on one line, and, built with
// TABLE_NAMES_FIXTURE_BAD_ROWS, rows beside them whose names could not be: the program must then
// refuse to start, naming every such row.

#include <string_view>

#include <mirrel/runner/register.hpp>
#include <mirrel/runner/table.hpp>

namespace {

struct Named {
    std::string_view name;
};
constexpr Named ordinary_names[] = {
    {"with spaces"},        {"a/b/c"},           {"café ünïcode"}, {"日本語"},
    {"👩‍💻 joined"}, {"quote \" and \\"}, {"-dash"},
};

}  // namespace

RUNNER_TABLE_TEST(ordinary, ordinary_names, row) {
    runner::check_ne(row.name.size(), std::size_t{0});
}

#if defined(TABLE_NAMES_FIXTURE_BAD_ROWS)
namespace {

// In the order of runner_table_test.cpp's table of what each is refused for.
constexpr Named bad_names[] = {
    {"fake: test\nevil"},
    {"carriage\rreturn"},
    {"vertical\vtab"},
    {"form\ffeed"},
    {"next\xC2\x85line"},
    {"line\xE2\x80\xA8separator"},
    {"paragraph\xE2\x80\xA9separator"},
    {"tab\there"},
    {std::string_view("nul\0byte", 8)},
    {"escape\x1b[31m"},
    {"delete\x7f"},
    {"csi\xC2\x9B"},
    {"latin1 caf\xE9"},
    {"cut \xE2\x80"},
};

}  // namespace

RUNNER_TABLE_TEST(bad, bad_names, row) {
    runner::check_ne(row.name.size(), std::size_t{0});
}
#endif
