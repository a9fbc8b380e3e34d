// The manual page over toy grammars: what it lists, how it escapes what a declaration holds, and
// that groff reads it without a word to say and shows each text as it was declared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/argparse/manual_page.hpp"
#include "support/child_process.hpp"
#include "support/text_lines.hpp"
#include "support/toy_grammar.hpp"

namespace {

std::vector<std::string> lines_starting(const std::string& page, std::string_view head) {
    std::vector<std::string> found;
    for (const std::string& line : support::lines_of(page)) {
        if (line.starts_with(head)) found.push_back(line);
    }
    return found;
}

// A grammar whose texts hold what roff would otherwise read as requests, escapes or minus signs.
namespace hostile {

using argparse::Action;
using argparse::Arg;
using argparse::Command;
using argparse::ValueKind;

constexpr Arg args[] = {
    {.id = "name",
     .value_name = "NAME",
     .required = true,
     .help = "caf\xc3\xa9 \xe2\x9c\x93 \"double\" quotes"},
    {.id = "dry_run",
     .long_name = "dry-run",
     .kind = ValueKind::flag,
     .action = Action::set_true,
     .help = "'quoted at the start"},
    {.id = "path",
     .long_name = "path",
     .value_name = "PATH",
     .kind = ValueKind::path,
     .help = "back\\slash and \\fB, not bold"},
    {.id = "mode",
     .long_name = "mode",
     .short_name = 'm',
     .value_name = "MODE",
     .help = "fire-and-forget, or see --flag-like and (-x)"},
    {.id = "lines", .long_name = "lines", .value_name = "N", .help = "two\nlines\tand a tab"},
    {.id = "bytes", .long_name = "bytes", .value_name = "B", .help = "ill-formed \xff byte"},
};

inline const Command commands[] = {
    {.name = "do-it", .about = ".starts with a dot", .args = args},
    {.name = "say\"so", .about = "A name with a double quote"},
};

inline Command grammar() {
    return {.name = "hostile", .about = "Texts that roff would misread", .subcommands = commands};
}

}  // namespace hostile

TEST(ManualPage, ListsEveryShownCommandDepthFirstWithHelpLastAndNoHiddenOne) {
    const std::string page = argparse::manual_page(toy::grammar());
    EXPECT_EQ(lines_starting(page, ".SS"),
              (std::vector<std::string>{".SS \"toy put\"", ".SS \"toy run\"", ".SS \"toy group\"",
                                        ".SS \"toy group plain\"", ".SS \"toy group help\"",
                                        ".SS \"toy help\""}));
    // Neither the hidden subcommand nor any alias, by name or by text.
    for (std::string_view hidden : {"secret", "hush", "store", "Not listed"}) {
        EXPECT_EQ(page.find(hidden), std::string::npos) << hidden;
    }
    EXPECT_EQ(lines_starting(page, ".TH"),
              std::vector<std::string>{".TH \"TOY\" 1 \"\" \"toy 0.1\" \"User Commands\""});
    EXPECT_EQ(lines_starting(page, "toy \\-"), std::vector<std::string>{"toy \\- A toy tool"});
}

// Each argument as the help page shows it: its tag, then its help with default and choices.
TEST(ManualPage, DescribesEachArgumentUnderItsTag) {
    const std::vector<std::string> lines = support::lines_of(argparse::manual_page(toy::grammar()));
    const auto described = [&](std::string_view tag) -> std::string {
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            if (lines[i - 1] == ".TP" && lines[i] == tag) {
                return lines[i + 1].starts_with(".") ? "" : lines[i + 1];
            }
        }
        return "(no item " + std::string(tag) + ")";
    };
    EXPECT_EQ(described("\\fI<KEY>\\fR"), "");
    EXPECT_EQ(described("\\fI[VALUE]\\fR"), "[default: none]");
    EXPECT_EQ(described("\\fB\\-\\-count\\fR \\fI<COUNT>\\fR"), "How many [default: 1]");
    EXPECT_EQ(described("\\fB\\-v\\fR, \\fB\\-\\-verbose\\fR"), "");
    EXPECT_EQ(described("\\fB\\-\\-color\\fR \\fI<WHEN>\\fR"),
              "When to colour [possible values: auto, always, never]");
    EXPECT_EQ(described("\\fI[REST]...\\fR"), "");
    EXPECT_EQ(described("\\fB\\-V\\fR, \\fB\\-\\-version\\fR"), "Print version");
    EXPECT_EQ(described("\\fI[COMMAND]...\\fR"), "Print help for the subcommand(s)");
    EXPECT_EQ(lines_starting(argparse::manual_page(toy::grammar()), "\\fBtoy run\\fR"),
              std::vector<std::string>{"\\fBtoy run\\fR [OPTIONS] <PROGRAM> [REST]..."});
}

TEST(ManualPage, EscapesWhatRoffWouldReadAsRequestsEscapesOrMinusSigns) {
    const std::vector<std::string> lines =
        support::lines_of(argparse::manual_page(hostile::grammar()));
    const auto holds = [&](std::string_view line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (std::string_view line : {
             // A leading dot or quote would start a request.
             "\\&.starts with a dot",
             "\\&'quoted at the start",
             // A backslash would start an escape.
             "back\\eslash and \\efB, not bold",
             // Beyond ASCII by code point; a byte that is no UTF-8 as a question mark.
             "caf\\[u00E9] \\[u2713] \"double\" quotes",
             "ill-formed ? byte",
             // Option names are minus signs, to be copied; words joined by hyphens stay so.
             "\\fB\\-\\-dry\\-run\\fR",
             "\\fB\\-m\\fR, \\fB\\-\\-mode\\fR \\fI<MODE>\\fR",
             "fire-and-forget, or see \\-\\-flag\\-like and (\\-x)",
             // A declared line break is kept; a tab is a blank.
             "two",
             ".br",
             "lines and a tab",
             // A quoted request argument: a double quote inside it, and command words' hyphens.
             ".SS \"hostile say\\(dqso\"",
             ".SS \"hostile do\\-it\"",
             "\\fBhostile do\\-it\\fR [OPTIONS] <NAME>",
         }) {
        EXPECT_TRUE(holds(line)) << "no line " << line;
    }
}

// The page as man shows it, through groff itself: no warning, and every declared text back as
// it was written (white space aside, which the formatter lays out).
TEST(ManualPage, GroffReadsItSilentlyAndShowsTheTextsAsDeclared) {
    if (std::string_view(GROFF_PATH).empty()) GTEST_SKIP() << "groff is not installed";
    const std::string path = child_process::temp_path();
    std::ofstream(path, std::ios::binary) << argparse::manual_page(hostile::grammar());

    const child_process::Result checked = child_process::run(
        {.args = {GROFF_PATH, "-man", "-ww", "-z", path}, .env = {}, .stdout_path = {}});
    EXPECT_EQ(checked.exit_status, 0);
    EXPECT_EQ(checked.err, "");
    // Plain UTF-8 text: no bold, underline or colour.
    const child_process::Result shown =
        child_process::run({.args = {GROFF_PATH, "-man", "-Tutf8", "-P-cbou", path},
                            .env = {"LANG=C.UTF-8"},
                            .stdout_path = {}});
    std::remove(path.c_str());
    EXPECT_EQ(shown.exit_status, 0);
    std::string text;
    for (char c : shown.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!(blank && (text.empty() || text.back() == ' '))) text += blank ? ' ' : c;
    }
    for (std::string_view declared : {
             "hostile - Texts that roff would misread",
             ".starts with a dot",
             "'quoted at the start",
             "back\\slash and \\fB, not bold",
             "caf\xc3\xa9 \xe2\x9c\x93 \"double\" quotes",
             "ill-formed ? byte",
             "--dry-run",
             "-m, --mode <MODE>",
             "fire-and-forget, or see --flag-like and (-x)",
             "two lines and a tab",
             "hostile say\"so",
             "hostile do-it [OPTIONS] <NAME>",
         }) {
        EXPECT_NE(text.find(declared), std::string::npos) << "not shown: " << declared << "\n"
                                                          << shown.out;
    }
}

}  // namespace
