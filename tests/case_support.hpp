#pragma once

// The vocabulary of the parse cases: registering a case, the parse-and-present steps, the
// variant check with the case's own message, and literals for expected values.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirrel/cli/cli.hpp"
#include "mirrel/runner/main.hpp"
#include "mirrel/runner/test.hpp"

namespace cases {

using mirrel::Commands;
using mirrel::debug_repr;
using mirrel::LiveCommands;
using runner::check_eq;

// A case's descriptor: its name starts in column 4 of its line, just after "TC(".
constexpr runner::TestDescriptor suite_case(std::string_view name, const char* file,
                                            std::uint32_t line, runner::TestFunction function) {
    return {.name = name,
            .source_file = file,
            .start_line = line,
            .start_col = 4,
            .end_line = line,
            .end_col = static_cast<std::uint32_t>(4 + name.size()),
            .test_type = runner::TestType::integration,
            .function = function};
}

// Declares a case body and its registry entry; the body follows the macro.
#define TC(name)                                                                \
    void name();                                                                \
    constexpr runner::TestDescriptor name##_case = ::cases::suite_case(         \
        #name, __FILE__, __LINE__, [] { return runner::run_test_case(name); }); \
    void name()

// Parses the vector; fails when the parse is refused or yields no command.
Commands parsed_command(std::initializer_list<std::string_view> args,
                        runner::SourceLocation location = runner::SourceLocation::current());

// The live command inside `command`, when it is `live` holding the variant; otherwise null.
template <class Variant>
const Variant* live_command(const Commands& command) {
    const auto* live = std::get_if<Commands::Live>(&command);
    return live == nullptr ? nullptr : std::get_if<Variant>(&live->command);
}

inline std::optional<std::string> some(const char* text) {
    return std::string(text);
}
inline std::optional<std::uint64_t> some(std::uint64_t value) {
    return value;
}
inline std::vector<std::string> texts(std::initializer_list<const char*> words) {
    return {words.begin(), words.end()};
}

}  // namespace cases
