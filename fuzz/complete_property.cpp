/*
 * Tests shell-style completion against the parser for one argument vector and returns a
 * description of the first broken rule, or nothing. The public functions walk through the
 * positions of the vector and hand each one to check, which completes a partial word there and
 * feeds every candidate back to the matcher. The words are views, so the argument strings must
 * stay alive throughout.
 */
#include "complete_property.hpp"

#include <span>
#include <string_view>
#include <variant>

#include "mirrel/argparse/complete.hpp"
#include "mirrel/argparse/parse.hpp"
#include "mirrel/cli/cli.hpp"
#include "mirrel/debugrepr/debug_text.hpp"

namespace fuzzing {
namespace {

using Words = std::vector<std::string_view>;

std::string describe(std::span<const std::string_view> before, std::string_view partial) {
    std::string out = "[";
    for (std::string_view word : before) out += debugrepr::quote(word) + ", ";
    return out + "partial " + debugrepr::quote(partial) + "]";
}

// The commands selected by `words`, from the root down, as a --help after them reports it; none
// when the words do not end in a help request there (a value, a refused word, `help NAME`).
std::optional<std::vector<const argparse::Command*>> selected(const argparse::Command& root,
                                                              Words words) {
    // The vector was passed by value, so the caller's words do not gain the --help.
    words.push_back("--help");
    const auto outcome = argparse::match(root, words);
    if (const auto* help = std::get_if<argparse::HelpRequest>(&outcome)) return help->path;
    return std::nullopt;
}

// Counts only these four faults as a refusal. An offered word need not finish the line, so every
// other error passes.
bool refuses_the_word(const argparse::MatchResult& outcome) {
    const auto* error = std::get_if<argparse::Error>(&outcome);
    if (error == nullptr) return false;
    switch (error->fault) {
        case argparse::Fault::unknown_subcommand:
        case argparse::Fault::unknown_argument:
        case argparse::Fault::repeated_argument:
        case argparse::Fault::unexpected_value:
            return true;
        default:
            return false;
    }
}

std::optional<std::string> check(const argparse::Command& root, const Words& before,
                                 std::string_view partial) {
    // The same request is made twice so that a result that varies between calls is caught.
    const argparse::Completion first = argparse::complete(root, before, partial);
    const argparse::Completion second = argparse::complete(root, before, partial);
    const std::string where = describe(before, partial);
    if (first.candidates != second.candidates || first.files_after != second.files_after)
        return "two completions differ at " + where;
    // When set, files_after must be a leading part of the partial word: for "-x" that is "", "-"
    // or "-x".
    if (first.files_after && !partial.starts_with(*first.files_after))
        return "the file prefix is no head of the partial word at " + where;
    if (first.candidates.empty()) return std::nullopt;
    const auto path_before = selected(root, before);
    for (const argparse::Candidate& candidate : first.candidates) {
        // A candidate is compared as the whole word it would leave on the line, prefix included.
        // The string must outlive the matching below, which holds a view of it.
        const std::string word = std::string(candidate.prefix) + std::string(candidate.word);
        if (!std::string_view(word).starts_with(partial))
            return "offered " + debugrepr::quote(word) + ", which does not extend " + where;
        Words with = before;
        with.push_back(word);
        if (refuses_the_word(argparse::match(root, with)))
            return "offered " + debugrepr::quote(word) + ", which the matcher refuses, at " + where;
        const auto path = selected(root, with);
        // A path longer by exactly one means that the word itself selected a subcommand, which
        // must not be hidden. If either line cannot end in a help request there is no path to
        // compare, and the rule is skipped.
        if (path_before && path && path->size() == path_before->size() + 1 && path->back()->hidden)
            return "offered the hidden " + debugrepr::quote(word) + " at " + where;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> complete_property_violation(const argparse::Command& root,
                                                       const std::vector<std::string>& args) {
    Words words(args.begin(), args.end());
    if (words.empty()) words.push_back("program");
    // Starts at 1 because the first word is the program name, which is never completed. For {p,
    // run, x} the words before the cursor are {p}, {p, run} and then all three; each is tried with
    // "" and "-", and the first two also with the word that really follows, which makes 8 checks.
    for (std::size_t i = 1; i <= words.size(); ++i) {
        const Words before(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::string_view partial : {std::string_view(), std::string_view("-")}) {
            if (auto violation = check(root, before, partial)) return violation;
        }
        if (i < words.size()) {
            if (auto violation = check(root, before, words[i])) return violation;
        }
    }
    return std::nullopt;
}

// Applies the property to the program's own grammar, held in a local variable so that its root
// stays valid during the call.
std::optional<std::string> complete_property_violation(const std::vector<std::string>& args) {
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    return complete_property_violation(grammar.root(), args);
}

}  // namespace fuzzing
