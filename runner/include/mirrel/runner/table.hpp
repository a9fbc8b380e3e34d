#pragma once

// A table of cases as tests: one test per row, named TABLE/ROW after the row's `name` member
// when it has a non-empty one, else after its index, so that listings, filters, shards, CTest
// and every report see each row on its own. A failure in a row shows the row's values.
//
//     struct Split {
//         std::string_view name;
//         std::string_view text;
//         std::size_t words;
//     };
//     constexpr Split splits[] = {{"empty", "", 0}, {"one", "a", 1}, {"two", "a b", 2}};
//
//     RUNNER_TABLE_TEST(counts_words, splits, row) {
//         runner::check_eq(count_words(row.text), row.words);
//     }
//
// registers counts_words/empty, counts_words/one and counts_words/two. The table is any array
// (a C array or a std::array) with static storage: its size must be known when compiling, since
// each row gets a function of its own. Attributes follow the row's name, as for RUNNER_TEST:
// `RUNNER_TABLE_TEST(reads_files, files, file, .exclusive = true)`. A program with its own
// static registry declares a runner::TableTests and adds its tests() to that registry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirrel/debugrepr/render.hpp"
#include "mirrel/runner/context.hpp"
#include "mirrel/runner/register.hpp"
#include "mirrel/runner/repr.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {
namespace detail {

template <class Table>
using table_row_t = std::remove_cvref_t<decltype(std::declval<const Table&>()[0])>;

template <class Table>
constexpr std::size_t table_size() {
    if constexpr (std::is_array_v<Table>) {
        return std::extent_v<Table>;
    } else {
        return std::tuple_size_v<Table>;
    }
}

// The name a row's test takes after the table's: the row's own `name` when it has a non-empty
// one, else its index.
template <class Row>
std::string row_test_name(std::string_view table, const Row& row, std::size_t index) {
    std::string name(table);
    name += '/';
    if constexpr (requires { std::string_view(row.name); }) {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(row.name)>>) {
            if (row.name == nullptr) return name + std::to_string(index);
        }
        const std::string_view own(row.name);
        if (!own.empty()) return name + std::string(own);
    }
    return name + std::to_string(index);
}

// A row as its failure shows it: as repr shows it, or a plain struct, whose bytes would tell a
// reader little, as {field, field, ...}.
template <class Row>
struct ShownRow {
    const Row& row;

    friend std::string debug_repr(const ShownRow& shown) {
        if constexpr (debugrepr::plain_struct<Row>) {
            return debugrepr::render_fields(shown.row);
        } else {
            return repr(shown.row);
        }
    }
};

}  // namespace detail

// The tests of a table's rows, named TABLE/ROW, each calling `Body` with its row. `Rows` is an
// array with static storage (a C array or a std::array); `Body` a function taking a row.
// Keeps the tests' names: it stays where it was made.
template <const auto& Rows, auto Body>
class TableTests {
    using Table = std::remove_cvref_t<decltype(Rows)>;

  public:
    using Row = detail::table_row_t<Table>;
    static constexpr std::size_t row_count = detail::table_size<Table>();

    TableTests(std::string_view table, const char* file, std::uint32_t line,
               const TestAttributes& attributes = {})
        : TableTests(table, file, line, attributes, std::make_index_sequence<row_count>{}) {}
    TableTests(const TableTests&) = delete;
    TableTests& operator=(const TableTests&) = delete;

    std::span<const TestDescriptor> tests() const { return tests_; }

  private:
    template <std::size_t... Index>
    TableTests(std::string_view table, const char* file, std::uint32_t line,
               const TestAttributes& attributes, std::index_sequence<Index...>)
        : names_{detail::row_test_name(table, Rows[Index], Index)...},
          tests_{detail::describe_test(names_[Index], file, line, &run_row<Index>, attributes)...} {
    }

    template <std::size_t Index>
    static TestOutcome run_row() {
        const Row& row = Rows[Index];
        const detail::ShownRow<Row> shown{row};
        const context note("row ", shown);
        return run_test_case([] { return Body(Rows[Index]); });
    }

    std::array<std::string, row_count> names_;
    std::array<TestDescriptor, row_count> tests_;
};

namespace detail {

// A table's rows registered as tests.
template <const auto& Rows, auto Body>
class AutoTable {
  public:
    AutoTable(std::string_view table, const char* file, std::uint32_t line,
              const TestAttributes& attributes) noexcept
        : tests_(table, file, line, attributes), node_(tests_.tests()) {}

  private:
    TableTests<Rows, Body> tests_;
    RegistryNode node_;
};

}  // namespace detail
}  // namespace runner

// Defines `name`, a function taking one row of `rows` as `row`, and registers one test per row
// of the table, named name/ROW. Use at namespace scope.
#define RUNNER_TABLE_TEST(name, rows, row, ...)                                 \
    static void name(const ::runner::detail::table_row_t<decltype(rows)>& row); \
    static const ::runner::detail::AutoTable<rows, &name> RUNNER_DETAIL_CONCAT( \
        runner_registered_, name){#name, __FILE__, __LINE__,                    \
                                  ::runner::TestAttributes{__VA_ARGS__}};       \
    static void name(const ::runner::detail::table_row_t<decltype(rows)>& row)
