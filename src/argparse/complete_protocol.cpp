/*
 * Speaks the text protocol between the program and its shell scripts. completion_reply checks the
 * shell's name first, then lets the number of words decide between the script to install and an
 * answer for the word being typed. An answer has one line per candidate, its fields separated by
 * tabs.
 */
#include "mirrel/argparse/complete_protocol.hpp"

#include "display.hpp"
#include "mirrel/argparse/complete.hpp"

namespace argparse {
namespace {

// A tab ends a field and a newline ends a record, so a word holding either is left out, not
// altered: an altered word would be the wrong one to insert.
bool writable_word(std::string_view word) {
    return word.find_first_of("\t\n\r") == std::string_view::npos;
}

// Descriptions are only shown, so here blanks may stand in for the separators.
void append_one_line(std::string& out, std::string_view text) {
    for (char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

}  // namespace

std::optional<Shell> shell_named(std::string_view name) {
    if (name == "bash") return Shell::bash;
    if (name == "zsh") return Shell::zsh;
    if (name == "fish") return Shell::fish;
    return std::nullopt;
}

std::string completion_answer(const Command& root, std::span<const std::string_view> args) {
    // The first word is the program and the last the partial one, possibly empty: "prog", "sub",
    // "--ti" completes "--ti" after "prog sub".
    if (args.size() < 2) return {};
    const Completion completion = complete(root, args.first(args.size() - 1), args.back());
    std::string out;
    for (const Candidate& candidate : completion.candidates) {
        if (!writable_word(candidate.prefix) || !writable_word(candidate.word)) continue;
        out += "w\t";
        out += candidate.prefix;
        out += candidate.word;
        out += '\t';
        append_one_line(out, candidate.description);
        out += '\n';
    }
    if (completion.files_after && writable_word(*completion.files_after)) {
        out += "f\t";
        out += *completion.files_after;
        out += '\n';
    }
    return out;
}

CompletionReply completion_reply(const Command& root, std::string_view variable,
                                 std::string_view value, std::string_view program,
                                 std::span<const std::string_view> args) {
    const std::optional<Shell> shell = shell_named(value);
    if (!shell) {
        return {false, std::string(variable) + " is '" + printable_word(value) +
                           "', which names no shell completion knows: bash, zsh or fish\n"};
    }
    if (args.size() < 2) return {true, completion_script(*shell, program, variable)};
    return {true, completion_answer(root, args)};
}

}  // namespace argparse
