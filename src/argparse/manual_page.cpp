#include "mirrel/argparse/manual_page.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "display.hpp"
#include "mirrel/argparse/format.hpp"
#include "roff_text.hpp"

namespace argparse {
namespace {

using roff::Hyphens;
using Path = std::vector<const Command*>;

std::string code(std::string_view text) {
    return roff::escaped(text, Hyphens::minus);
}

// Prose laid out line by line as declared: each line filled by the formatter, a declared line
// break kept as one.
void prose(std::string& out, std::string_view text) {
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty()) continue;
        if (!first) out += ".br\n";
        out += roff::text_line(roff::escaped(line, Hyphens::in_options));
        first = false;
    }
}

// The usage line with the command's own words in bold: "\fBprog sub\fR [OPTIONS] <ID>".
void synopsis(std::string& out, const Command& command, const Path& path) {
    const std::string words = path_text(path);
    std::string rest = usage_line(command, path).substr(words.size());
    out += roff::text_line(roff::bold(code(words)) + code(rest));
}

// One labelled paragraph: the tag on its own line, the help below it.
void item(std::string& out, const std::string& tag, std::string_view help) {
    out += ".TP\n";
    out += roff::text_line(tag);
    prose(out, help);
}

std::string option_tag(const Arg& arg) {
    std::string out;
    if (arg.short_name != '\0') {
        out += roff::bold(code(std::string("-") + arg.short_name));
        if (!arg.long_name.empty()) out += ", ";
    }
    if (!arg.long_name.empty()) out += roff::bold(code("--" + std::string(arg.long_name)));
    if (arg.takes_value()) {
        out += ' ';
        out += roff::italic(
            code("<" + std::string(arg.value_name.empty() ? arg.id : arg.value_name) + ">"));
    }
    return out;
}

// The arguments, then the options with the automatic ones last, as the help page lists them.
void arguments(std::string& out, const Command& command) {
    for (const Arg& arg : command.args) {
        if (arg.is_positional())
            item(out, roff::italic(code(arg_display(arg))), help_with_default(arg));
    }
    for (const Arg& arg : command.args) {
        if (!arg.is_positional()) item(out, option_tag(arg), help_with_default(arg));
    }
    item(out, roff::bold(code("-h")) + ", " + roff::bold(code("--help")), help_flag_help);
    if (!command.version.empty()) {
        item(out, roff::bold(code("-V")) + ", " + roff::bold(code("--version")), version_flag_help);
    }
}

void subcommands(std::string& out, const Command& command, Path& path);

void subcommand(std::string& out, const Command& command, Path& path) {
    path.push_back(&command);
    out += roff::request("SS", path_text(path));
    synopsis(out, command, path);
    if (!command.about.empty()) {
        out += ".PP\n";
        prose(out, command.about);
    }
    arguments(out, command);
    subcommands(out, command, path);
    path.pop_back();
}

// The automatic `help` subcommand of the command at the end of `path`.
void help_subcommand(std::string& out, Path& path) {
    const std::string words = path_text(path) + " " + std::string(help_subcommand_name);
    out += roff::request("SS", words);
    out += roff::text_line(roff::bold(code(words)) + " " + code(arg_display(help_names_arg)));
    out += ".PP\n";
    prose(out, help_subcommand_about);
    item(out, roff::italic(code(arg_display(help_names_arg))), help_names_arg.help);
}

void subcommands(std::string& out, const Command& command, Path& path) {
    if (!command.has_subcommands()) return;
    for (const Command& sub : command.subcommands) {
        if (!sub.hidden) subcommand(out, sub, path);
    }
    help_subcommand(out, path);
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::string manual_page(const Command& root) {
    std::string out;
    // .TH title section date source manual: no date, so that the same declarations always give
    // the same page.
    std::string source(root.name);
    if (!root.version.empty()) source += " " + std::string(root.version);
    out += ".TH " + roff::argument(upper_ascii(root.name)) + " 1 \"\" " + roff::argument(source) +
           " \"User Commands\"\n";
    // No hyphenation and a ragged right edge: words stay whole, so they can be searched for.
    out += ".nh\n.ad l\n";
    out += ".SH NAME\n";
    std::string name_line = code(root.name);
    if (!root.about.empty()) name_line += " \\- " + roff::escaped(root.about, Hyphens::in_options);
    out += roff::text_line(name_line);
    out += ".SH SYNOPSIS\n";
    Path path{&root};
    synopsis(out, root, path);
    if (!root.about.empty()) {
        out += ".SH DESCRIPTION\n";
        prose(out, root.about);
    }
    out += ".SH OPTIONS\n";
    arguments(out, root);
    if (root.has_subcommands()) {
        out += ".SH COMMANDS\n";
        subcommands(out, root, path);
    }
    return out;
}

}  // namespace argparse
