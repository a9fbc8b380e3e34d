/*
 * Turns commands, errors and requests into the text a user reads. Help pages are gathered as
 * sections of two-column rows and laid out at the end, because the column width depends on every
 * row. For an error, message chooses the words, report_for adds the command path and usage line,
 * report appends tips, and render joins the parts. The report overloads take the last command on
 * the path as the one concerned, so a path must never be empty.
 */
#include "mirrel/argparse/format.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "display.hpp"

namespace argparse {
namespace {

constexpr std::string_view help_hint = "For more information, try '--help'.";

// Counts declared options only: the automatic --help alone does not put "[OPTIONS]" in a usage
// line.
bool has_options(const Command& command) {
    return std::any_of(command.args.begin(), command.args.end(),
                       [](const Arg& arg) { return !arg.is_positional(); });
}

// One line of a help page. The left part brings its own indent of two blanks, which therefore
// counts towards the column width.
struct Row {
    std::string left;
    std::string right;
};

struct Section {
    std::string_view heading;
    std::vector<Row> rows;
};

std::string option_left(const Arg& arg) {
    std::string out = "  ";
    if (arg.short_name != '\0') {
        out += '-';
        out += arg.short_name;
        if (!arg.long_name.empty()) out += ", ";
    } else {
        // Four blanks take the place of "-x, ", so that long names line up: "      --setup" stands
        // under "  -m, --message".
        out += "    ";
    }
    if (!arg.long_name.empty()) out += "--" + std::string(arg.long_name);
    if (arg.takes_value()) {
        out += " <" + std::string(arg.value_name.empty() ? arg.id : arg.value_name) + ">";
    }
    return out;
}

// Puts the page together in two passes, first measuring and then writing. One width serves all
// sections, so their right columns align with each other.
std::string layout(std::string_view about, const std::string& usage,
                   const std::vector<Section>& sections) {
    std::size_t width = 0;
    for (const Section& section : sections) {
        for (const Row& row : section.rows) width = std::max(width, row.left.size());
    }
    std::string out;
    if (!about.empty()) {
        out += about;
        out += "\n\n";
    }
    out += "Usage: " + usage + "\n";
    for (const Section& section : sections) {
        // Callers may add a section without checking whether it has rows; its heading is then not
        // printed.
        if (section.rows.empty()) continue;
        out += "\n";
        out += section.heading;
        out += ":\n";
        for (const Row& row : section.rows) {
            out += row.left;
            if (!row.right.empty()) {
                // The width is the largest left size, so the unsigned subtraction cannot wrap.
                // With "  -h, --help" (12) and "  -V, --version" (15) the width is 15, the first
                // row gets 5 blanks and the second 2, and both texts start at offset 17.
                out.append(width - row.left.size() + 2, ' ');
                out += row.right;
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace

// The path supplies the names and the command the rest, for example "prog sub [OPTIONS] <ID>".
// Positionals keep their declared order, the order in which a user reads them.
std::string usage_line(const Command& command, std::span<const Command* const> path) {
    std::string out = path_text(path);
    if (has_options(command)) out += " [OPTIONS]";
    for (const Arg& arg : command.args) {
        if (arg.is_positional()) out += " " + arg_display(arg);
    }
    if (command.has_subcommands()) out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return out;
}

std::string help_page(const Command& command, std::span<const Command* const> path) {
    std::vector<Section> sections;
    if (command.has_subcommands()) {
        Section commands{"Commands", {}};
        for (const Command& sub : command.subcommands) {
            if (!sub.hidden)
                commands.rows.push_back({"  " + std::string(sub.name), std::string(sub.about)});
        }
        // Added after the declared subcommands and regardless of hidden ones, so the section has a
        // row even when every subcommand is hidden.
        commands.rows.push_back(
            {"  " + std::string(help_subcommand_name), std::string(help_subcommand_about)});
        sections.push_back(std::move(commands));
    }
    Section arguments{"Arguments", {}};
    Section options{"Options", {}};
    for (const Arg& arg : command.args) {
        if (arg.is_positional()) {
            arguments.rows.push_back({"  " + arg_display(arg), help_with_default(arg)});
        } else {
            options.rows.push_back({option_left(arg), help_with_default(arg)});
        }
    }
    // The automatic options are not in command.args and are added by hand, after the declared
    // ones. The version row appears only if the command has a version.
    options.rows.push_back({"  -h, --help", std::string(help_flag_help)});
    if (!command.version.empty())
        options.rows.push_back({"  -V, --version", std::string(version_flag_help)});
    sections.push_back(std::move(arguments));
    sections.push_back(std::move(options));
    return layout(command.about, usage_line(command, path), sections);
}

// The help subcommand is not among the declared ones, so its usage line is assembled here from the
// parent's path and help_names_arg instead of by usage_line.
std::string help_subcommand_page(std::span<const Command* const> parent_path) {
    const std::string usage = path_text(parent_path) + " " + std::string(help_subcommand_name) +
                              " " + arg_display(help_names_arg);
    std::vector<Section> sections;
    sections.push_back(
        {"Arguments", {{"  " + arg_display(help_names_arg), std::string(help_names_arg.help)}}});
    return layout(help_subcommand_about, usage, sections);
}

std::string version_text(const Command& command) {
    return std::string(command.name) + " " + std::string(command.version) + "\n";
}

// Words the user typed pass through printable_word before they are quoted; names from the
// declarations are used as they are. The result has no "error: " in front, which render adds.
std::string message(const Error& error) {
    const auto quoted = [](std::string_view word) { return "'" + printable_word(word) + "'"; };
    // Dereferences error.arg only when called, so the argument has to be set just for the faults
    // whose text names it.
    const auto named = [&]() { return "'" + arg_display(*error.arg) + "'"; };
    switch (error.fault) {
        case Fault::help_display:
            // This fault has no sentence of its own: the whole help page is the message, and
            // render later prints it unchanged.
            return help_page(*error.path.back(), error.path);
        case Fault::unknown_subcommand:
            return "unrecognized subcommand " + quoted(error.word);
        case Fault::unknown_argument:
            return "unexpected argument " + quoted(error.word) + " found";
        case Fault::repeated_argument:
            return "the argument " + named() + " cannot be used multiple times";
        case Fault::unexpected_value:
            return "unexpected value " + quoted(error.word) + " for " + named() +
                   " found; no more were expected";
        case Fault::missing_value:
            return "a value is required for " + named() + " but none was supplied";
        case Fault::invalid_number:
            return "invalid value " + quoted(error.word) + " for " + named() + ": " + error.reason;
        case Fault::invalid_choice:
            // The choices go on an indented line of their own, below the sentence.
            return "invalid value " + quoted(error.word) + " for " + named() + "\n  " +
                   possible_values(*error.arg);
        case Fault::invalid_text:
            return "invalid UTF-8 was detected in the value of " + named();
        case Fault::missing_arguments: {
            std::string out = "the following required arguments were not provided:";
            for (const Arg* arg : error.missing) out += "\n  " + arg_display(*arg);
            return out;
        }
        case Fault::missing_subcommand:
            return "'" + path_text(error.path) + "' requires a subcommand but one was not provided";
        case Fault::out_of_memory:
            return "out of memory while matching the arguments";
    }
    return {};
}

ErrorReport report(const Error& error) {
    ErrorReport out = report_for(*error.path.back(), error.path, error.kind(), message(error));
    if (!error.similar.empty()) {
        // The prefix tells the two cases apart: "--" with "setup" gives "a similar argument
        // exists: '--setup'", while an empty prefix means that a subcommand is suggested.
        const bool option = !error.similar_prefix.empty();
        out.tips.push_back("tip: a similar " + std::string(option ? "argument" : "subcommand") +
                           " exists: '" + std::string(error.similar_prefix) +
                           std::string(error.similar) + "'");
    }
    if (error.fault == Fault::missing_subcommand) {
        // Uses the path that report_for has already stored, so for "prog sub" the tip names 'prog
        // sub help'.
        out.tips.push_back("tip: see the subcommands with '" + out.command_path + " " +
                           std::string(help_subcommand_name) + "'");
    }
    return out;
}

ErrorReport report(const HelpRequest& request) {
    // For the help subcommand's own page the path ends at its parent; otherwise it ends at the
    // command to describe.
    const std::string text = request.of_help_subcommand
                                 ? help_subcommand_page(request.path)
                                 : help_page(*request.path.back(), request.path);
    return report_for(*request.path.back(), request.path, ErrorKind::help_request, text);
}

ErrorReport report(const VersionRequest& request) {
    return report_for(*request.path.back(), request.path, ErrorKind::version_request,
                      version_text(*request.path.back()));
}

std::string render(const ErrorReport& error) {
    // Help and version texts already end in a newline and must not gain an error's trimmings.
    if (error.is_help_or_version()) return error.message;
    std::string out = "error: " + error.message + "\n";
    // Each optional block brings its own blank line in front, so leaving one out leaves no gap.
    if (!error.tips.empty()) {
        out += "\n";
        for (const std::string& tip : error.tips) out += "  " + tip + "\n";
    }
    if (!error.usage.empty()) out += "\nUsage: " + error.usage + "\n";
    out += "\n";
    out += help_hint;
    out += "\n";
    return out;
}

// The common base of all reports. The usage line is filled in for help and version too, although
// render does not print it for them.
ErrorReport report_for(const Command& command, std::span<const Command* const> path, ErrorKind kind,
                       std::string message) {
    ErrorReport report;
    report.kind = kind;
    report.message = std::move(message);
    report.command_path = path_text(path);
    report.usage = usage_line(command, path);
    return report;
}

}  // namespace argparse
