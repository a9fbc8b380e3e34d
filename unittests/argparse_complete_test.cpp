// Completion over the toy grammar: what is offered at each kind of spot, and that the matcher
// accepts what is offered.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "complete_property.hpp"
#include "support/case_names.hpp"
#include "support/complete_support.hpp"
#include "support/toy_grammar.hpp"

namespace {

struct Case {
    std::vector<std::string_view> before;  // after the program name
    std::string_view partial;
    std::string offered;
};

void PrintTo(const Case& c, std::ostream* os) {
    for (std::string_view word : c.before) *os << word << ' ';
    *os << '[' << c.partial << ']';
}

class ToyCompletion : public testing::TestWithParam<Case> {};

TEST_P(ToyCompletion, OffersWhatTheMatcherWouldTakeThere) {
    std::vector<std::string_view> before{"toy"};
    before.insert(before.end(), GetParam().before.begin(), GetParam().before.end());
    EXPECT_EQ(complete_support::offered(toy::grammar(), before, GetParam().partial),
              GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Subcommands, ToyCompletion,
    testing::Values(
        // Shown subcommands and the automatic help; the hidden one and the aliases are not.
        Case{{}, "", "put run group help"}, Case{{}, "p", "put"}, Case{{}, "x", ""},
        // An alias is offered once typed whole, never by a prefix.
        Case{{}, "sto", ""}, Case{{}, "store", "store"},
        // A hidden subcommand, not even by its whole name or its alias.
        Case{{"group"}, "", "plain help"}, Case{{"group"}, "secret", ""},
        Case{{"group"}, "hush", ""},
        // `help NAME...` names subcommands.
        Case{{"help"}, "g", "group"}, Case{{"help", "group"}, "", "plain help"},
        Case{{"help", "nothing"}, "", ""}),
    case_names::ByPrintedParam{});

INSTANTIATE_TEST_SUITE_P(
    Options, ToyCompletion,
    testing::Values(Case{{}, "-", "--help --version"}, Case{{}, "-V", "-V"},
                    Case{{"put", "k"}, "--", "--count --size --file --verbose --name --help"},
                    Case{{"put", "k"}, "--s", "--size"},
                    // Given once, a single-valued option or flag is not offered again, in any form.
                    Case{{"put", "k", "--verbose"}, "--v", ""}, Case{{"put", "k", "-v"}, "--v", ""},
                    Case{{"put", "k", "-vn", "x"}, "--n", ""},
                    Case{{"put", "--size=3", "k"}, "--s", ""},
                    // A short form is offered typed whole.
                    Case{{"put", "k"}, "-n", "-n"},
                    // Nothing left but options: an empty word gets them too.
                    Case{{"put", "k", "v"}, "", "--count --size --file --verbose --name --help"},
                    Case{{"put", "k"}, "", ""}),
    case_names::ByPrintedParam{});

INSTANTIATE_TEST_SUITE_P(
    Values, ToyCompletion,
    testing::Values(
        // A path: the shell's file names, after whatever precedes the value in the word.
        Case{{"put", "k", "--file"}, "", "files after ''"},
        Case{{"put", "k", "--file"}, "sub/x", "files after ''"},
        Case{{"put", "k"}, "--file=sub/", "files after '--file='"},
        // A fixed set of words: those that extend what is typed, in the word or after it.
        Case{{"run", "p", "--color"}, "", "auto always never"},
        Case{{"run", "p", "--color"}, "n", "never"},
        Case{{"run", "p"}, "--color=a", "--color=auto --color=always"},
        // Numbers and free text: nothing to offer.
        Case{{"put", "k", "--count"}, "", ""}, Case{{"put", "k"}, "-nab", ""},
        // An option word where a value is due: the option before lacks its value.
        Case{{"put", "k", "--count"}, "--", ""},
        // A flag takes no value, attached or not.
        Case{{"put", "k"}, "--verbose=", ""}),
    case_names::ByPrintedParam{});

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ToyCompletion,
    testing::Values(
        // After "--" every word is a positional value, never an option or a subcommand.
        Case{{"put", "--"}, "--", ""}, Case{{"--"}, "p", ""},
        // Before a trailing list begins its command's options are offered; after, nothing.
        Case{{"run", "prog"}, "--l", "--loud"}, Case{{"run", "prog", "a"}, "--l", ""},
        Case{{"run", "prog", "a"}, "", ""},
        // After words the matcher refuses or that end matching, nothing.
        Case{{"bogus"}, "", ""}, Case{{"put", "k", "--nope"}, "-", ""},
        Case{{"put", "k", "--size", "1", "--size", "2"}, "-", ""}, Case{{"put", "--help"}, "", ""},
        Case{{"-V"}, "", ""}, Case{{"put", "k", "v", "w"}, "", ""},
        Case{{"put", "k", "-vv"}, "-", ""}),
    case_names::ByPrintedParam{});

TEST(ToyCompletion, CandidatesCarryTheirDescriptions) {
    const argparse::Command root = toy::grammar();
    const std::string_view before[] = {"toy", "put", "k"};
    const argparse::Completion completion = argparse::complete(root, before, "--c");
    ASSERT_EQ(completion.candidates.size(), 1u);
    EXPECT_EQ(completion.candidates[0], (argparse::Candidate{"--", "count", "How many"}));
    const std::string_view at_root[] = {"toy"};
    EXPECT_EQ(argparse::complete(root, at_root, "r").candidates[0].description, "Run a program");
}

// Every word offered anywhere along these vectors is one the matcher accepts there, and none
// selects a hidden subcommand.
TEST(ToyCompletion, OffersOnlyWhatTheMatcherAccepts) {
    const std::vector<std::vector<std::string>> vectors = {
        {"toy", "put", "k", "v", "--count", "3", "-vn", "x", "--file", "f"},
        {"toy", "store", "k", "--size=2", "--", "-v"},
        {"toy", "run", "prog", "--loud", "a", "--b"},
        {"toy", "run", "prog", "--color", "never", "--color=auto"},
        {"toy", "group", "secret", "3"},
        {"toy", "group", "hush", "--help"},
        {"toy", "help", "group", "plain"},
        {"toy", "-", "--", "x"},
    };
    for (const auto& words : vectors) {
        const auto violation = fuzzing::complete_property_violation(toy::grammar(), words);
        EXPECT_FALSE(violation.has_value()) << violation.value_or("");
    }
}

}  // namespace
