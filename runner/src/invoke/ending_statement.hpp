#pragma once

// Checks that a statement ends the process, on both sides: the test's own process counts the
// checks and starts the statement's process for each; the statement's process runs the same
// test up to its check and there runs the statement alone. The public half is
// mirrel/runner/ending_checks.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

// Called as a test's function is called, on its thread: the test's checks are counted from here.
void begin_ending_statements(const TestDescriptor& test) noexcept;

// Which check of which test a statement's process runs: as the variable gives it,
// "ORDINAL,LINE,COLUMN,FILE".
struct EndingStatementTarget {
    std::uint32_t ordinal = 0;  // from 1, in the order the test reaches its checks
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string file;
};
std::string ending_statement_text(const EndingStatementTarget& target);
std::optional<EndingStatementTarget> parse_ending_statement(std::string_view text);

// The registered test a statement's process was started for: its name (as an argument), file
// and place; null when there is none.
const TestDescriptor* entry_for_ending_statement(Registry registry,
                                                 const EndingStatementTarget& target,
                                                 std::string_view name);

// In a statement's process: the check that runs its statement, and the channel its runner reads
// when the statement did not end the process.
void run_ending_statement_at(std::uint32_t ordinal, std::string channel);
// In a statement's process whose test ended before the check: tells its runner, and ends.
[[noreturn]] void ending_statement_not_reached(std::string_view why);

}  // namespace runner
