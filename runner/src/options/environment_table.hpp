#pragma once

// The environment variables the runner reads, as one table beside the option table: each row
// gives the variable's name, how its value is read, the field of EnvironmentSettings it fills and
// the line that tells users what it does. The options stage reads every row once, before the
// command line; nothing else in the runner reads the environment or spells a variable's name.
// A new variable is one row here and one field in EnvironmentSettings.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.hpp"
#include "options/decimal_number.hpp"
#include "options/time_thresholds.hpp"
#include "platform/environment.hpp"

namespace runner {

// One identifier per variable; row i of the table has Variable i.
enum class Variable {
    // For users.
    test_threads,
    nocapture,
    unstable,
    shuffle,
    shuffle_seed,
    time_unit,
    time_integration,
    time_doctest,
    isolate,
    test_timeout,
    backtrace,
    // Set by distributed test engines.
    host_time_budget,
    total_shards,
    shard_index,
    shard_status_file,
    premature_exit_file,
    junit_file,
    // The terminal: whether and how reports are coloured.
    no_color,
    term,
    terminfo,
    terminfo_dirs,
    home,
    msyscon,
    // The runner's own, set only for a child process it starts for one test.
    child_report,
    child_entry,
    // Set for a process the runner starts to run one statement of a test (a check that the
    // statement ends the process).
    statement,
};

// Why a variable's value cannot be used. The message is made by describe().
struct VariableProblem {
    enum class Kind {
        not_a_number,          // `number` says why
        not_a_positive_count,  // `number` says why, unless the value was 0 or too large for a count
        not_a_time_threshold,  // not "WARN_MS,CRITICAL_MS"
        warn_after_critical,
        not_a_duration,  // not a number of seconds in (0, longest_duration]
    };
    Kind kind;
    Variable variable;
    std::string value;  // as the environment gave it
    std::optional<NumberProblem> number;

    bool operator==(const VariableProblem&) const = default;
};

// A variable's value as read: absent when unset, else the value or why it cannot be used.
template <class T>
using VariableReading = std::optional<Expected<T, VariableProblem>>;

// The longest duration a variable may give (a timeout, the time budget), about 31 years: beyond any
// run, and far from where a deadline on the steady clock would wrap.
inline constexpr std::chrono::seconds longest_duration{1'000'000'000};

// What the environment says, one field per row of the table. Texts are kept as given (UTF-8);
// whoever uses one as a path converts it.
struct EnvironmentSettings {
    VariableReading<std::uint64_t> test_threads;
    bool nocapture = false;
    bool unstable = false;
    bool shuffle = false;
    VariableReading<std::uint64_t> shuffle_seed;
    VariableReading<TimeThreshold> time_unit;
    VariableReading<TimeThreshold> time_integration;
    VariableReading<TimeThreshold> time_doctest;
    bool isolate = false;
    VariableReading<std::chrono::nanoseconds> test_timeout;
    bool backtrace = false;
    VariableReading<std::chrono::nanoseconds> host_time_budget;
    VariableReading<std::uint64_t> total_shards;
    VariableReading<std::uint64_t> shard_index;
    std::optional<std::string> shard_status_file;
    std::optional<std::string> premature_exit_file;
    std::optional<std::string> junit_file;
    std::optional<std::string> no_color;
    std::optional<std::string> term;
    std::optional<std::string> terminfo;
    std::optional<std::string> terminfo_dirs;
    std::optional<std::string> home;
    std::optional<std::string> msyscon;
    std::optional<std::string> child_report;
    std::optional<std::string> child_entry;
    std::optional<std::string> statement;

    // Whether the program was started from an MSYS2 or Cygwin terminal (a Windows matter).
    bool names_msys_console() const { return msyscon && !msyscon->empty(); }

    bool operator==(const EnvironmentSettings&) const = default;
};

// How a variable's value is read.
enum class Reading {
    on_unless_zero,  // a switch: set to anything but "0" (the empty value too) is on
    presence,        // a switch: set at all is on
    text,            // the value as given
    number,          // a decimal unsigned 64-bit number
    positive_count,  // a decimal number from 1 to the largest count of this system
    time_threshold,  // "WARN_MS,CRITICAL_MS", two decimal millisecond counts, warn <= critical
    seconds,         // seconds above 0, a fraction allowed ("30", "0.5"); see longest_duration
};

// The field a row fills; its type follows from the row's reading.
using VariableField =
    std::variant<bool EnvironmentSettings::*, std::optional<std::string> EnvironmentSettings::*,
                 VariableReading<std::uint64_t> EnvironmentSettings::*,
                 VariableReading<TimeThreshold> EnvironmentSettings::*,
                 VariableReading<std::chrono::nanoseconds> EnvironmentSettings::*>;

// Who sets a variable, which decides where it is told.
enum class Audience { user, test_engine, terminal, internal };

struct VariableEntry {
    Variable id;
    std::string_view name;
    Reading reading;
    VariableField field;
    Audience audience;
    std::string_view help;  // one line for users; empty for the runner's internal variables
};

// clang-format off
inline constexpr std::array<VariableEntry, 26> environment_table{{
    {Variable::test_threads, "MIRREL_TEST_THREADS", Reading::positive_count,
     &EnvironmentSettings::test_threads, Audience::user,
     "the worker count when --test-threads is absent"},
    {Variable::nocapture, "MIRREL_TEST_NOCAPTURE", Reading::on_unless_zero,
     &EnvironmentSettings::nocapture, Audience::user,
     "turns output capture off, as --no-capture does"},
    {Variable::unstable, "MIRREL_TEST_UNSTABLE", Reading::presence,
     &EnvironmentSettings::unstable, Audience::user,
     "allows -Z unstable-options"},
    {Variable::shuffle, "MIRREL_TEST_SHUFFLE", Reading::on_unless_zero,
     &EnvironmentSettings::shuffle, Audience::user,
     "shuffles the run when --shuffle is absent (with unstable options)"},
    {Variable::shuffle_seed, "MIRREL_TEST_SHUFFLE_SEED", Reading::number,
     &EnvironmentSettings::shuffle_seed, Audience::user,
     "the shuffle seed when --shuffle-seed is absent (with unstable options)"},
    {Variable::time_unit, "MIRREL_TEST_TIME_UNIT", Reading::time_threshold,
     &EnvironmentSettings::time_unit, Audience::user,
     "warn and critical times of unit tests for --report-time and --ensure-time"},
    {Variable::time_integration, "MIRREL_TEST_TIME_INTEGRATION", Reading::time_threshold,
     &EnvironmentSettings::time_integration, Audience::user,
     "warn and critical times of integration tests"},
    {Variable::time_doctest, "MIRREL_TEST_TIME_DOCTEST", Reading::time_threshold,
     &EnvironmentSettings::time_doctest, Audience::user,
     "warn and critical times of documentation tests"},
    {Variable::isolate, "MIRREL_TEST_ISOLATE", Reading::on_unless_zero,
     &EnvironmentSettings::isolate, Audience::user,
     "runs each test in a child process of its own"},
    {Variable::test_timeout, "MIRREL_TEST_TIMEOUT", Reading::seconds,
     &EnvironmentSettings::test_timeout, Audience::user,
     "each test's time limit in seconds, a fraction allowed"},
    {Variable::backtrace, "MIRREL_BACKTRACE", Reading::on_unless_zero,
     &EnvironmentSettings::backtrace, Audience::user,
     "ends a failed check's report with a stack trace"},
    {Variable::host_time_budget, "TEST_TIMEOUT", Reading::seconds,
     &EnvironmentSettings::host_time_budget, Audience::test_engine,
     "the whole program's time budget in seconds; the run ends inside it"},
    {Variable::total_shards, "TEST_TOTAL_SHARDS", Reading::number,
     &EnvironmentSettings::total_shards, Audience::test_engine,
     "the number of shards the selection is split into"},
    {Variable::shard_index, "TEST_SHARD_INDEX", Reading::number,
     &EnvironmentSettings::shard_index, Audience::test_engine,
     "the shard this run runs, from 0"},
    {Variable::shard_status_file, "TEST_SHARD_STATUS_FILE", Reading::text,
     &EnvironmentSettings::shard_status_file, Audience::test_engine,
     "a file touched when sharding is honoured"},
    {Variable::premature_exit_file, "TEST_PREMATURE_EXIT_FILE", Reading::text,
     &EnvironmentSettings::premature_exit_file, Audience::test_engine,
     "a marker that exists while the program runs"},
    {Variable::junit_file, "XML_OUTPUT_FILE", Reading::text,
     &EnvironmentSettings::junit_file, Audience::test_engine,
     "a file the run's JUnit report is written to"},
    {Variable::no_color, "NO_COLOR", Reading::text,
     &EnvironmentSettings::no_color, Audience::terminal,
     "set to a non-empty value, --color auto colours nothing"},
    {Variable::term, "TERM", Reading::text,
     &EnvironmentSettings::term, Audience::terminal,
     "the terminal whose description gives the colour sequences"},
    {Variable::terminfo, "TERMINFO", Reading::text,
     &EnvironmentSettings::terminfo, Audience::terminal,
     "the first directory of terminal descriptions"},
    {Variable::terminfo_dirs, "TERMINFO_DIRS", Reading::text,
     &EnvironmentSettings::terminfo_dirs, Audience::terminal,
     "more directories of terminal descriptions"},
    {Variable::home, "HOME", Reading::text,
     &EnvironmentSettings::home, Audience::terminal,
     "its .terminfo directory holds the user's own terminal descriptions"},
    {Variable::msyscon, "MSYSCON", Reading::text,
     &EnvironmentSettings::msyscon, Audience::terminal,
     "marks an MSYS2 or Cygwin terminal (Windows)"},
    {Variable::child_report, "MIRREL_TEST_CHILD_REPORT", Reading::text,
     &EnvironmentSettings::child_report, Audience::internal, ""},
    {Variable::child_entry, "MIRREL_TEST_CHILD_ENTRY", Reading::text,
     &EnvironmentSettings::child_entry, Audience::internal, ""},
    {Variable::statement, "MIRREL_TEST_STATEMENT", Reading::text,
     &EnvironmentSettings::statement, Audience::internal, ""},
}};
// clang-format on

constexpr const VariableEntry& variable_entry(Variable id) {
    return environment_table[static_cast<std::size_t>(id)];
}

constexpr std::string_view variable_name(Variable id) {
    return variable_entry(id).name;
}

// Reads every variable of the table once.
EnvironmentSettings read_environment(const Environment& env);

// "NAME is `VALUE`, should be ...", the value escaped where it does not print.
std::string describe(const VariableProblem& problem);

}  // namespace runner
