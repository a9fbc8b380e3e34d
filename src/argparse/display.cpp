/*
 * Builds the short texts by which commands, arguments and words are named, so that messages and
 * help pages spell them alike. The functions only read their argument and return a new string.
 */
#include "display.hpp"

#include "mirrel/debugrepr/debug_text.hpp"

namespace argparse {

std::string path_text(std::span<const Command* const> path) {
    std::string out;
    for (const Command* command : path) {
        if (!out.empty()) out += ' ';
        out += command->name;
    }
    return out;
}

std::string arg_display(const Arg& arg) {
    std::string value_name(arg.value_name.empty() ? arg.id : arg.value_name);
    if (arg.is_positional()) {
        // The dots follow the bracket, so an optional argument that repeats reads "[MESSAGE]...".
        std::string out = !arg.required ? "[" + value_name + "]" : "<" + value_name + ">";
        if (arg.one_or_more || arg.action == Action::append) out += "...";
        return out;
    }
    // The long name is preferred and the short one used only without it. The dash is made a
    // std::string first, since adding a char to a literal would move a pointer.
    std::string out = arg.long_name.empty() ? std::string("-") + arg.short_name
                                            : "--" + std::string(arg.long_name);
    if (arg.takes_value()) out += " <" + value_name + ">";
    return out;
}

std::string possible_values(const Arg& arg) {
    std::string out = "[possible values: ";
    for (std::size_t i = 0; i < arg.choices.size(); ++i) {
        if (i > 0) out += ", ";
        out += arg.choices[i];
    }
    return out + "]";
}

std::string help_with_default(const Arg& arg) {
    std::string out(arg.help);
    if (arg.default_value) {
        if (!out.empty()) out += ' ';
        out += "[default: " + std::string(*arg.default_value) + "]";
    }
    if (!arg.choices.empty()) {
        // The blank is added only after earlier text, so an argument without help starts directly
        // with its bracket.
        if (!out.empty()) out += ' ';
        out += possible_values(arg);
    }
    return out;
}

std::string printable_word(std::string_view word) {
    return debugrepr::escape_for_message(word);
}

}  // namespace argparse
