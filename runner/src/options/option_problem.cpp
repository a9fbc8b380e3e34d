/*
 * Turns an OptionProblem into the text shown to the user. The kind selects the sentence, and the
 * subject, number or variable fills its gaps, so whoever creates a problem must set the fields
 * that its kind reads. Words the user typed are escaped before insertion, while names from the
 * runner's own tables go in as they are.
 */
#include "options/option_problem.hpp"

#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "options/output_formats.hpp"

namespace runner {
namespace {

// The name as the user wrote it, with what does not print escaped. Appended piece by piece:
// g++ 12 warns falsely (-Wrestrict) about "'" + std::string(...).
std::string quoted_name(std::string_view name) {
    const std::string shown = debugrepr::escape_for_message(name);
    std::string quoted;
    quoted.reserve(shown.size() + 2);
    quoted += '\'';
    quoted += shown;
    quoted += '\'';
    return quoted;
}

// The argument is a complete noun phrase, such as: the "--shuffle" flag. The sentence therefore
// serves both flags and formats.
std::string unstable_only(std::string_view what) {
    return std::string(what) + " is only accepted with -Z unstable-options, which needs " +
           std::string(variable_name(Variable::unstable)) + " set";
}

// Without a number the reason is empty and the message reads "(error: )"; nothing is dereferenced.
std::string number_reason(const OptionProblem& problem) {
    return problem.number ? std::string(debugrepr::reason(*problem.number)) : std::string();
}

// "pretty, terse, json or junit"
std::string format_names() {
    std::string names;
    for (std::size_t i = 0; i < output_formats.size(); ++i) {
        // The separator goes before each name but the first, and " or " only before the last. Four
        // names get ", " twice and then " or "; a single name gets none.
        if (i != 0) names += i + 1 == output_formats.size() ? " or " : ", ";
        names += output_formats[i].name;
    }
    return names;
}

}  // namespace

// The switch has no default, which lets a compiler warn when a new kind is not handled.
std::string describe(const OptionProblem& problem) {
    using Kind = OptionProblem::Kind;
    switch (problem.kind) {
        case Kind::unrecognized_option:
            return "Unrecognized option: " + quoted_name(problem.subject);
        case Kind::missing_argument:
            return "Argument to option " + quoted_name(problem.subject) + " missing";
        case Kind::unexpected_argument:
            return "Option " + quoted_name(problem.subject) + " does not take an argument";
        case Kind::given_twice:
            return "Option " + quoted_name(problem.subject) + " given more than once";
        case Kind::unstable_gate_unset:
            return "the option `Z` is only accepted when " +
                   std::string(variable_name(Variable::unstable)) + " is set";
        case Kind::unknown_unstable_value:
            return "Unrecognized option to `Z`";
        case Kind::unstable_flag:
            // The subject needs no escaping here, as it is the long name from the option table and
            // not the user's text.
            return unstable_only("the \"--" + problem.subject + "\" flag");
        case Kind::unstable_format:
            return unstable_only("the \"" + problem.subject + "\" format");
        case Kind::ignored_modes_together:
            return "the options --include-ignored and --ignored are mutually exclusive";
        case Kind::thread_count_not_a_number:
            return "argument for --test-threads must be a number > 0 (error: " +
                   number_reason(problem) + ")";
        case Kind::thread_count_zero:
            return "argument for --test-threads must not be 0";
        case Kind::unknown_colour:
            return "argument for --color must be auto, always, or never (was " +
                   debugrepr::escape_for_message(problem.subject) + ")";
        case Kind::unknown_format:
            return "argument for --format must be " + format_names() + " (was " +
                   debugrepr::escape_for_message(problem.subject) + ")";
        case Kind::seed_not_a_number:
            return "argument for --shuffle-seed must be a number (error: " +
                   number_reason(problem) + ")";
        case Kind::variable:
            // Calls the overload for VariableProblem. The optional must be set for this kind,
            // because dereferencing an empty one is undefined.
            return describe(*problem.variable);
    }
    // Reached only for a value outside the enumerators, which gives an empty message.
    return {};
}

}  // namespace runner
