/*
 * Turns fuzz bytes into a command line with an environment and runs the runner's option processing
 * over it twice. command_line_from_bytes sorts the words into arguments and variable settings, and
 * runner_options_violation answers variable lookups from those settings. The first outcome is
 * checked by itself, then same_outcome compares it with the second.
 */
#include "runner_options_property.hpp"

#include <array>
#include <variant>

#include "argument_bytes.hpp"
#include "mirrel/debugrepr/debug_text.hpp"
#include "options/options.hpp"

namespace fuzzing {
namespace {

constexpr std::uint8_t variable_marker = 0x01;

// Every variable the runner reads.
constexpr std::array<std::string_view, runner::environment_table.size()> runner_variables = [] {
    // Filled from the runner's own table at compile time, so a variable added there can be picked
    // here at once. Its size is also the modulus of the pick, so saved inputs may then set other
    // variables.
    std::array<std::string_view, runner::environment_table.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = runner::environment_table[i].name;
    return names;
}();

std::string describe(const CommandLineInput& input) {
    std::string out = "args [";
    for (std::size_t i = 0; i < input.args.size(); ++i) {
        if (i > 0) out += ", ";
        out += debugrepr::quote(input.args[i]);
    }
    out += "], environment {";
    for (const auto& [name, value] : input.environment) {
        out += " " + name + "=" + debugrepr::quote(value);
    }
    return out + " }";
}

using Parsed = runner::Expected<runner::CommandLine, runner::OptionProblem>;

// Compares the kind of outcome before its content: value or error first, then which alternative.
// The index check has to come before std::get on `b`, which throws for an alternative it does not
// hold.
bool same_outcome(const Parsed& a, const Parsed& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return a.reason() == b.reason();
    if (a->index() != b->index()) return false;
    if (const auto* options = std::get_if<runner::Options>(&*a)) {
        return *options == std::get<runner::Options>(*b);
    }
    return std::get<runner::ShowHelp>(*a).text == std::get<runner::ShowHelp>(*b).text;
}

}  // namespace

CommandLineInput command_line_from_bytes(std::span<const std::uint8_t> bytes) {
    CommandLineInput input;
    for (std::string& word : words_from_bytes(bytes)) {
        if (word.empty() || static_cast<std::uint8_t>(word[0]) != variable_marker) {
            input.args.push_back(std::move(word));
            continue;
        }
        // A marker with nothing after it picks the first variable. With three variables, a second
        // byte of 7 would pick index 7 % 3 = 1.
        const std::size_t pick = word.size() > 1 ? static_cast<std::uint8_t>(word[1]) : 0;
        const std::string_view name = runner_variables[pick % runner_variables.size()];
        // A word of one or two bytes sets the variable to an empty value, which the lookup reports
        // as set, unlike a variable missing from the map.
        input.environment.insert_or_assign(std::string(name),
                                           word.size() > 2 ? word.substr(2) : std::string());
    }
    return input;
}

std::optional<std::string> runner_options_violation(const CommandLineInput& input) {
    const runner::Environment environment =
        [&input](std::string_view name) -> std::optional<std::string> {
        const auto found = input.environment.find(name);
        if (found == input.environment.end()) return std::nullopt;
        return found->second;
    };

    const auto parse = [&] {
        // The environment is read anew on each call, so the comparison of two runs covers
        // read_environment as well as the parsing.
        return runner::parse_command_line(input.args, runner::read_environment(environment), 4);
    };
    const Parsed first = parse();
    if (first) {
        const auto* help = std::get_if<runner::ShowHelp>(&*first);
        if (help != nullptr && !help->text.starts_with("Usage: ")) {
            return "the help page does not start with its usage line for " + describe(input);
        }
    } else if (runner::describe(first.reason()).empty()) {
        return "an option error without a message for " + describe(input);
    }

    const Parsed second = parse();
    if (!same_outcome(first, second)) {
        return "two runs over the same command line differ for " + describe(input);
    }
    return std::nullopt;
}

}  // namespace fuzzing
