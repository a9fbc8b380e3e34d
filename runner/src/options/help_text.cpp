/*
 * Builds the help page as one string: a usage line, a row per listed option, the long explanation
 * and the section on test attributes. The option rows come from the option table. Each description
 * is cut at its stored line breaks, each piece is wrapped by refill, and the result is set beside
 * or below the option's name. Everything is computed anew on each call from constant tables, so no
 * state is shared and no order of calls is needed.
 */
#include "options/help_text.hpp"

#include <algorithm>

#include "mirrel/debugrepr/utf8.hpp"
#include "options/environment_table.hpp"

namespace runner {
namespace {

// The long help, laid out by hand; the variables it names come from the environment table.
std::string long_help() {
    // Held as std::string because + cannot join two string literals unless one operand is a string
    // object.
    const std::string threads(variable_name(Variable::test_threads));
    const std::string nocapture(variable_name(Variable::nocapture));
    const std::string isolate(variable_name(Variable::isolate));
    return "Each FILTER is matched against the name of every test, and only the tests\n"
           "whose names contain it run. With several filters, a test runs when its name\n"
           "contains any one of them.\n"
           "\n"
           "By default all tests run in parallel, one thread per available processor.\n"
           "Set --test-threads to 1 (or " +
           threads +
           "=1) to run them one after\n"
           "another.\n"
           "\n"
           "By default the tests run in alphabetical order. --shuffle runs them in a\n"
           "random order instead and shows the seed it drew; passing that seed to\n"
           "--shuffle-seed repeats the same order. Neither option changes whether the\n"
           "tests run in parallel.\n"
           "\n"
           "By default the standard output and standard error of every test are\n"
           "captured and shown only in the report. --no-capture (or\n" +
           nocapture +
           " set to anything but 0) lets them through as they are\n"
           "written. C stdio such as printf is captured only when each test runs in a\n"
           "process of its own (" +
           isolate + "=1); logging is not captured.\n";
}

constexpr std::string_view test_attributes =
    R"(Test Attributes:

    Each test is marked by its entry in the test registry (TestDescriptor):

    test         - A function taking no arguments; the test passes when it
                   returns without a failed check.
    benchmark    - A function taking a timing object, which it uses to time
                   the code it measures. Run with --bench.
    should_fail  - The test passes only if it fails. An expected message may
                   be given (.should_fail = "text"); the failure text must
                   then contain it.
    ignore       - The test is skipped in normal runs. Run it with --ignored
                   or --include-ignored.
)";

// Tests a fixed ASCII set, independent of the locale. The bytes of a multi-byte UTF-8 character
// are all 0x80 or above, so none matches and a word is never cut inside a character.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Columns of UTF-8 text: one per character.
std::size_t columns(std::string_view text) {
    return debugrepr::char_count(text);
}

// Four spaces replace a missing "-x, ", which keeps the long names aligned. For -h the row is "
// -h, --help ", 15 columns including the trailing space; for -Z, which has no long name, it is "
// -Z unstable-options", 23 columns.
std::string row_head(const OptionEntry& entry) {
    std::string row = "    ";
    if (entry.short_name != '\0') {
        row += '-';
        row += entry.short_name;
        row += entry.long_name.empty() ? " " : ", ";
    } else {
        row += "    ";
    }
    if (!entry.long_name.empty()) {
        row += "--";
        row += entry.long_name;
        row += ' ';
    }
    row += entry.value_name;
    return row;
}

std::vector<std::string> description_lines(std::string_view description) {
    std::vector<std::string> lines;
    while (true) {
        const std::size_t end = description.find('\n');
        // Each stored line is wrapped on its own, so its break survives. An empty one yields
        // nothing, so blank lines between paragraphs do not reach the page.
        for (std::string& line : refill(description.substr(0, end), help_description_width)) {
            lines.push_back(std::move(line));
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last piece forever.
        if (end == std::string_view::npos) break;
        description.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

// Fills greedily: with width 54 and 50 columns in use, a word of 3 still fits (50 + 1 + 3), while
// one of 4 starts a new line. Runs of spaces shrink to one, so padding such as "auto   =" becomes
// "auto =".
std::vector<std::string> refill(std::string_view line, std::size_t width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    while (at < line.size()) {
        if (is_space(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_space(line[end])) ++end;
        const std::string_view word = line.substr(at, end - at);
        at = end;
        // The first word is taken whatever its width, so an overlong word gets its own line and no
        // empty line is pushed before it.
        if (current.empty()) {
            current = word;
        } else if (columns(current) + 1 + columns(word) <= width) {
            current += ' ';
            current += word;
        } else {
            lines.push_back(std::move(current));
            current = word;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string option_rows(std::span<const OptionEntry> options) {
    const std::string indent(help_description_column, ' ');
    std::string out;
    for (const OptionEntry& entry : options) {
        if (!entry.listed) continue;
        std::string row = row_head(entry);
        const std::vector<std::string> lines = description_lines(entry.description);
        auto line = lines.begin();
        if (line != lines.end()) {
            const std::size_t width = columns(row);
            // At 24 columns or more there is no room for a gap, so the description starts on the
            // next line. "--include-ignored" makes a row of 26 columns and wraps; the -Z row of 23
            // gets one space.
            if (width >= help_description_column) {
                row += '\n';
                row += indent;
            } else {
                row.append(help_description_column - width, ' ');
            }
            // Steps past the first line, so the loop below writes only the remaining ones.
            row += *line++;
        }
        out += row;
        out += '\n';
        for (; line != lines.end(); ++line) {
            out += indent;
            out += *line;
            out += '\n';
        }
    }
    return out;
}

// The program name is inserted as given, so the caller escapes it beforehand.
std::string help_page(std::string_view program_name) {
    std::string page = "Usage: ";
    page += program_name;
    page += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    page += option_rows(option_table());
    // The rows already end with a line break, so these two leave two blank lines.
    page += "\n\n";
    page += long_help();
    page += "\n";
    page += test_attributes;
    return page;
}

}  // namespace runner
