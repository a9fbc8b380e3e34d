#pragma once

// Why a command line (with its environment) cannot make a run, as facts: the kind, the word and
// the reason. describe() makes the message the program entry writes after "error: ".

#include <optional>
#include <string>

#include "options/decimal_number.hpp"
#include "options/environment_table.hpp"

namespace runner {

struct OptionProblem {
    enum class Kind {
        unrecognized_option,        // subject: the option as written, without its hyphens
        missing_argument,           // subject: the option as written
        unexpected_argument,        // subject: the flag as written, given a value
        given_twice,                // subject: the option's name (its long name when it has one)
        unstable_gate_unset,        // -Z given while the unstable-gate variable is unset
        unknown_unstable_value,     // -Z with another value than "unstable-options"
        unstable_flag,              // subject: the flag's long name; -Z unstable-options missing
        unstable_format,            // subject: the format's name; -Z unstable-options missing
        ignored_modes_together,     // --include-ignored with --ignored
        thread_count_not_a_number,  // `number` says why
        thread_count_zero,
        unknown_colour,     // subject: the value
        unknown_format,     // subject: the value
        seed_not_a_number,  // `number` says why
        variable,           // a variable the command line makes use of: `variable` says why
    };
    Kind kind;
    std::string subject;
    std::optional<NumberProblem> number;
    std::optional<VariableProblem> variable;

    bool operator==(const OptionProblem&) const = default;
};

std::string describe(const OptionProblem& problem);

}  // namespace runner
