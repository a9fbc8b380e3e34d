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
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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

// Stands for a field of any type, to count a plain struct's fields by how many it can be
// initialised from. Never called: only asked about.
struct any_field {
    template <class T>
    operator T() const;
};
template <std::size_t>
using field_slot = any_field;

template <class T, std::size_t... I>
constexpr bool initialised_from(std::index_sequence<I...>) {
    return requires {
        T{field_slot<I>{}...};
    };
}

inline constexpr std::size_t most_shown_fields = 12;

template <class T, std::size_t Count = most_shown_fields>
constexpr std::size_t field_count() {
    if constexpr (Count == 0) {
        return 0;
    } else if constexpr (initialised_from<T>(std::make_index_sequence<Count>{})) {
        return Count;
    } else {
        return field_count<T, Count - 1>();
    }
}

// A plain struct that shows nothing of itself any other way (no debug_repr, no operator<<, not
// a sequence or a tuple) is shown field by field: its bytes would tell a reader little.
template <class T>
concept shown_by_fields =
    std::is_aggregate_v<T> && !std::is_array_v<T> && !debugrepr::detail::has_debug_repr<T> &&
    !debugrepr::detail::streamable<T> && !debugrepr::detail::tuple_like<T> &&
    !std::ranges::range<const T> && field_count<T>() > 0;

// References to a plain struct's fields, in order.
template <class T>
auto fields_of(const T& value) {
    constexpr std::size_t count = field_count<T>();
    // clang-format off
    if constexpr (count == 1) { const auto& [a] = value; return std::tie(a); }
    else if constexpr (count == 2) { const auto& [a, b] = value; return std::tie(a, b); }
    else if constexpr (count == 3) { const auto& [a, b, c] = value; return std::tie(a, b, c); }
    else if constexpr (count == 4) { const auto& [a, b, c, d] = value; return std::tie(a, b, c, d); }
    else if constexpr (count == 5) {
        const auto& [a, b, c, d, e] = value; return std::tie(a, b, c, d, e); }
    else if constexpr (count == 6) {
        const auto& [a, b, c, d, e, f] = value; return std::tie(a, b, c, d, e, f); }
    else if constexpr (count == 7) {
        const auto& [a, b, c, d, e, f, g] = value; return std::tie(a, b, c, d, e, f, g); }
    else if constexpr (count == 8) {
        const auto& [a, b, c, d, e, f, g, h] = value; return std::tie(a, b, c, d, e, f, g, h); }
    else if constexpr (count == 9) {
        const auto& [a, b, c, d, e, f, g, h, i] = value;
        return std::tie(a, b, c, d, e, f, g, h, i); }
    else if constexpr (count == 10) {
        const auto& [a, b, c, d, e, f, g, h, i, j] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j); }
    else if constexpr (count == 11) {
        const auto& [a, b, c, d, e, f, g, h, i, j, k] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j, k); }
    else {
        const auto& [a, b, c, d, e, f, g, h, i, j, k, l] = value;
        return std::tie(a, b, c, d, e, f, g, h, i, j, k, l); }
    // clang-format on
}

// A row as its failure shows it: as repr shows it, or a plain struct as {field, field, ...}.
template <class Row>
struct ShownRow {
    const Row& row;

    friend std::string debug_repr(const ShownRow& shown) {
        if constexpr (shown_by_fields<Row>) {
            return std::apply(
                [](const auto&... field) {
                    std::string out = "{";
                    bool first = true;
                    ((out += (first ? "" : ", ") + repr(field), first = false), ...);
                    return out + "}";
                },
                fields_of(shown.row));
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
