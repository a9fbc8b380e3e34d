// The matcher against a toy grammar: one table per rule, then every error kind.

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "mirrel/argparse/format.hpp"
#include "mirrel/argparse/parse.hpp"
#include "mirrel/debugrepr/render.hpp"
#include "support/case_names.hpp"
#include "support/toy_grammar.hpp"

namespace {

using argparse::ErrorKind;

// Turns one matched value into text for `dump` by visiting the variant. The generic branch hands
// every alternative other than `PathWord` straight to `debugrepr::render`, so a kind added to
// `Value` must be renderable or this stops compiling. In the tables below a text comes out quoted,
// as in key="k", while a number or a flag comes out bare, as in count=1 or verbose=false.
std::string value_text(const argparse::Value& value) {
    return std::visit(
        [](const auto& v) {
            // `v` is a const reference, so its type has to be decayed before it can equal
            // `PathWord`. Without that the test would be false for every alternative, and a path
            // would be passed to `render` as the wrapper instead of as its `native` member.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, argparse::PathWord>) {
                return debugrepr::render(v.native);
            } else {
                return debugrepr::render(v);
            }
        },
        value);
}

// Any outcome but matches, laid out as the caller sees it.
argparse::ErrorReport reported(const argparse::MatchResult& result) {
    // Both branches of the visitor return an `ErrorReport`, as `std::visit` wants one result type.
    // If the words matched after all, the test is marked failed but goes on with an empty report,
    // so the checks that follow may fail as well; the first failure is the one to read.
    return std::visit(
        [](const auto& outcome) {
            // The `if constexpr` keeps `argparse::report` from being instantiated for `Matches`;
            // every other alternative of the result has to be accepted by it.
            if constexpr (std::is_same_v<std::decay_t<decltype(outcome)>, argparse::Matches>) {
                ADD_FAILURE() << "expected the match to fail";
                return argparse::ErrorReport{};
            } else {
                return argparse::report(outcome);
            }
        },
        result);
}

// Failed here means anything but matches. Help and version requests count too, which is why they
// can sit in the error table below next to real mistakes.
bool failed(const argparse::MatchResult& result) {
    return !std::holds_alternative<argparse::Matches>(result);
}

// The matches of the selected subcommand chain as " / sub arg=value ... / sub ...", arguments in
// declaration order, '*' marking a value that came from a default.
std::string dump(const argparse::Command& command, argparse::Matches matches) {
    // `matches` is taken by value because reading it empties it: values and the subcommand are
    // taken out, not copied. The caller gives up its matches for the text.
    std::string out;
    for (const argparse::Arg& arg : command.args) {
        // An argument with neither a typed value nor a default is left out entirely. For `toy put
        // k` the option `name` does not appear, while the flag `verbose` does, as false with a
        // star.
        if (!matches.contains(arg.id)) continue;
        // Asked before the values are taken out below, so that the answer does not depend on what
        // taking leaves behind.
        const bool defaulted = !matches.given_on_command_line(arg.id);
        std::string values;
        for (const argparse::Value& value : matches.take_values(arg.id))
            values += value_text(value) + ",";
        // Each value was added with a comma after it, and the last comma is cut here:
        // "a","--loud", becomes "a","--loud". With no values at all, `size() - 1` wraps to the
        // largest count, and `substr` on the empty string still gives an empty string.
        out += " " + std::string(arg.id) + "=" + values.substr(0, values.size() - 1) +
               (defaulted ? "*" : "");
    }
    // Goes one level down for each selected subcommand, so `toy group secret 3` gives " / group"
    // and then " / secret level=3". The leading separator comes from here, and the arguments add
    // their own leading space.
    if (auto sub = matches.take_subcommand()) {
        // The name in the matches is looked up again in the grammar to find the declarations for
        // the next level. A name the grammar does not know shows as " ?", which makes the
        // comparison fail visibly instead of dereferencing a null pointer.
        const argparse::Command* next = command.find_subcommand(sub->first);
        out +=
            " / " + std::string(sub->first) + (next ? dump(*next, std::move(sub->second)) : " ?");
    }
    return out;
}

// Matches words against one shared toy grammar and returns a result that may be kept after the
// call. The grammar is static for the same reason the words are stored: nothing the result refers
// to may die when this function returns.
argparse::MatchResult run(std::vector<std::string> words) {
    static const argparse::Command root = toy::grammar();
    // The outcome views the words: keep them for the whole test program.
    static std::deque<std::vector<std::string>> kept;
    // The views need a home of their own next to the strings. Appending to a deque leaves
    // references to its existing elements valid, so a later call does not disturb what an earlier
    // result looks at.
    static std::deque<std::vector<std::string_view>> kept_views;
    // The words are moved into storage first and the views are made from the stored strings. Views
    // into the parameter could not be relied on once the call is over.
    const auto& stored = kept.emplace_back(std::move(words));
    return argparse::match(root, kept_views.emplace_back(stored.begin(), stored.end()));
}

// One command line and the text `dump` must give for it. The first word stands for the program
// name, so the words to be matched start at the second.
struct MatchCase {
    std::vector<std::string> words;
    std::string expected;
};

// Failure messages and case names show the words, not the bytes of the record.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

// The parameterised cases run under the suite name Rules/Matching, so the plain tests named
// `Matching` further down form a suite of their own and need no parameter.
class Matching : public testing::TestWithParam<MatchCase> {};

// Calls `match` directly and not through `run`, because `dump` needs the same grammar to walk. The
// grammar and the views are declared before the result and so outlive it.
TEST_P(Matching, YieldsTheExpectedMatches) {
    const argparse::Command root = toy::grammar();
    const std::vector<std::string_view> words(GetParam().words.begin(), GetParam().words.end());
    auto result = argparse::match(root, words);
    // This must stop the test, as `std::get` below would throw on any other outcome. The text
    // after it is evaluated only on failure, so `reported` does not add its own failure when the
    // match succeeded.
    ASSERT_TRUE(std::holds_alternative<argparse::Matches>(result))
        << argparse::render(reported(result));
    EXPECT_EQ(dump(root, std::move(std::get<argparse::Matches>(result))), GetParam().expected);
}

// Values print as the matcher typed them: texts quoted; numbers, paths and flags via their kind.
INSTANTIATE_TEST_SUITE_P(
    Rules, Matching,
    testing::Values(
        // Positionals in order, defaults applied and marked, flags default to false.
        MatchCase{{"toy", "put", "k"}, " / put key=\"k\" value=\"none\"* count=1* verbose=false*"},
        MatchCase{{"toy", "put", "k", "v"}, " / put key=\"k\" value=\"v\" count=1* verbose=false*"},
        // The program name is never matched, even when it is a subcommand word.
        MatchCase{{"run", "put", "k"}, " / put key=\"k\" value=\"none\"* count=1* verbose=false*"},
        // A hidden alias is reported under the primary word.
        MatchCase{{"toy", "store", "k"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false*"},
        // Long value forms, short forms, attached short value, flag clusters.
        MatchCase{{"toy", "put", "k", "--name", "a"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"a\""},
        MatchCase{{"toy", "put", "k", "--name=a=b"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"a=b\""},
        MatchCase{{"toy", "put", "k", "-n", "a"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"a\""},
        MatchCase{{"toy", "put", "k", "-na"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"a\""},
        MatchCase{{"toy", "put", "k", "-vn", "a"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=true name=\"a\""},
        MatchCase{{"toy", "put", "--name=", "k"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"\""},
        // A short option's '=' attaches the value just as a long option's does, even an empty one.
        MatchCase{{"toy", "put", "-n=", "k"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"\""},
        MatchCase{{"toy", "put", "k", "-n=a=b"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"a=b\""},
        MatchCase{{"toy", "put", "k", "-vn="},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=true name=\"\""},
        // An attached value is whole characters, whatever their size.
        MatchCase{{"toy", "put", "k", "-n\xc3\xa9"},
                  " / put key=\"k\" value=\"none\"* count=1* verbose=false* name=\"\xc3\xa9\""},
        // After "--" hyphen words are positional values.
        MatchCase{{"toy", "put", "--", "-k", "--v"},
                  " / put key=\"-k\" value=\"--v\" count=1* verbose=false*"},
        // A trailing list takes every later word once it has its first value.
        MatchCase{{"toy", "run", "p", "a", "--loud", "-x", "--"},
                  " / run program=\"p\" loud=false* rest=\"a\",\"--loud\",\"-x\",\"--\""},
        // ... but an option before the first list value is still the option.
        MatchCase{{"toy", "run", "p", "--loud", "a"}, " / run program=\"p\" loud=true rest=\"a\""},
        MatchCase{{"toy", "run", "p"}, " / run program=\"p\" loud=false*"},
        // A value from a fixed set.
        MatchCase{{"toy", "run", "p", "--color=never", "x"},
                  " / run program=\"p\" loud=false* color=\"never\" rest=\"x\""},
        // Hidden subcommands and hidden aliases match like shown ones.
        MatchCase{{"toy", "group", "secret", "3"}, " / group / secret level=3"},
        MatchCase{{"toy", "group", "hush", "3"}, " / group / secret level=3"}),
    case_names::ByPrintedParam{});

// One word given to a numeric option, with either the number it must become or the reason for
// which it is refused. When `expected` is set, `reason` is not looked at and stays empty in the
// table.
struct NumberCase {
    std::string option;                     // "count" (u64) or "size" (u32)
    std::string word;                       // given as --option=word
    std::optional<std::uint64_t> expected;  // nullopt: refused
    std::string reason;
};

// The option is printed as well as the word because both options are tried with 0 and -1, which
// would otherwise look the same. Quoting the word makes the trailing blank in "1 " and the empty
// word visible.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "--" << c.option << "=" << testing::PrintToString(c.word);
}

class Numbers : public testing::TestWithParam<NumberCase> {};

// Each case takes one of two paths: an accepted word is read back as a typed number from the
// matches of `put`, a refused one must give a `value_error` that names both the reason and the
// option.
TEST_P(Numbers, ParseWithinTheirRange) {
    const NumberCase& c = GetParam();
    // The word is attached with '=' so that it reaches the number parser whatever it looks like.
    // As a separate word, -5 is reported as an `invalid_value` of `--count`, as the error table
    // shows, and no digit would be examined.
    auto result = run({"toy", "put", "k", "--" + c.option + "=" + c.word});
    if (c.expected) {
        ASSERT_TRUE(std::holds_alternative<argparse::Matches>(result))
            << argparse::render(reported(result));
        auto& put = std::get<argparse::Matches>(result);
        auto sub = put.take_subcommand();
        ASSERT_TRUE(sub);
        // The type asked for follows the option: 32 bits for `size`, 64 for `count`. An optional
        // of either width compares by value with the 64-bit `expected`, and an empty one would not
        // equal it.
        if (c.option == "size") {
            EXPECT_EQ(sub->second.take_one<std::uint32_t>("size"), c.expected);
        } else {
            EXPECT_EQ(sub->second.take_one<std::uint64_t>("count"), c.expected);
        }
    } else {
        ASSERT_TRUE(failed(result));
        const auto error = reported(result);
        EXPECT_EQ(error.kind, ErrorKind::value_error);
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("--" + c.option), std::string::npos) << error.message;
    }
}

// The bounds are tried on both sides: 18446744073709551615 is the largest 64-bit value and the
// next number is refused. The two options differ in their wording: for `count` a minus sign is an
// invalid digit, whereas `size` reads the sign, so -0 is 0 and -1 is out of range. A word such as
// 4294967296 gets the range message for `size`, but 99999999999999999999 is too large even to be
// compared with the range.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Numbers,
    testing::Values(NumberCase{"count", "0", 0, ""}, NumberCase{"count", "+7", 7, ""},
                    NumberCase{"count", "18446744073709551615", UINT64_MAX, ""},
                    NumberCase{"count", "18446744073709551616", std::nullopt,
                               "number too large to fit in target type"},
                    NumberCase{"count", "abc", std::nullopt, "invalid digit found in string"},
                    NumberCase{"count", "+", std::nullopt, "invalid digit found in string"},
                    NumberCase{"count", "1 ", std::nullopt, "invalid digit found in string"},
                    NumberCase{"count", "", std::nullopt, "cannot parse integer from empty string"},
                    NumberCase{"count", "-1", std::nullopt, "invalid digit found in string"},
                    NumberCase{"size", "0", 0, ""},
                    NumberCase{"size", "+4294967295", 4294967295u, ""},
                    NumberCase{"size", "4294967296", std::nullopt,
                               "4294967296 is not in 0..=4294967295"},
                    NumberCase{"size", "-1", std::nullopt, "-1 is not in 0..=4294967295"},
                    NumberCase{"size", "-0", 0, ""},
                    NumberCase{"size", "99999999999999999999", std::nullopt,
                               "number too large to fit in target type"}),
    case_names::ByPrintedParam{});

// One command line and the error it must end in. `command_path` names the command that was reached
// when matching stopped: `toy help nope` stops at "toy", `toy group secret` without its level at
// "toy group secret".
struct ErrorCase {
    std::vector<std::string> words;
    ErrorKind kind;
    std::string command_path;
    std::string in_message;  // a piece the message must hold
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class Errors : public testing::TestWithParam<ErrorCase> {};

// Kind and path are compared exactly, the message only for a piece of it, so wording around that
// piece can change without touching the table. Complete messages are checked by the tests further
// down.
TEST_P(Errors, AreValuesWithTheirCommandContext) {
    const ErrorCase& c = GetParam();
    auto result = run(c.words);
    ASSERT_TRUE(failed(result));
    const auto error = reported(result);
    EXPECT_EQ(error.kind, c.kind) << error.message;
    EXPECT_EQ(error.command_path, c.command_path);
    EXPECT_NE(error.message.find(c.in_message), std::string::npos) << error.message;
}

// Rows that look alike pin down different rules. `toy` alone is a `help_display`, `toy -h` a
// `help_request`, and an empty command line is still reported for "toy". In `toy put --bogus
// --help` the unknown option comes first and wins over the help request. An empty word is refused
// for `--file` though `--name=` accepts an empty text. A value given to a flag is reported as the
// unexpected 'yes', in the long and the short form alike.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Errors,
    testing::Values(
        ErrorCase{{"toy"}, ErrorKind::help_display, "toy", "Usage: toy [COMMAND]"},
        ErrorCase{{}, ErrorKind::help_display, "toy", "A toy tool"},
        ErrorCase{{"toy", "--"}, ErrorKind::help_display, "toy", "Commands:"},
        ErrorCase{
            {"toy", "group"}, ErrorKind::help_display, "toy group", "Usage: toy group <COMMAND>"},
        ErrorCase{{"toy", "-h"}, ErrorKind::help_request, "toy", "Usage: toy [COMMAND]"},
        ErrorCase{{"toy", "put", "--help"}, ErrorKind::help_request, "toy put", "Usage: toy put"},
        ErrorCase{{"toy", "put", "--bogus", "--help"},
                  ErrorKind::unexpected_argument,
                  "toy put",
                  "'--bogus'"},
        ErrorCase{{"toy", "help"}, ErrorKind::help_request, "toy", "Usage: toy [COMMAND]"},
        ErrorCase{{"toy", "help", "group", "plain"},
                  ErrorKind::help_request,
                  "toy group plain",
                  "Nothing to give"},
        ErrorCase{
            {"toy", "group", "help"}, ErrorKind::help_request, "toy group", "A group of commands"},
        ErrorCase{{"toy", "help", "nope"}, ErrorKind::invalid_subcommand, "toy", "'nope'"},
        ErrorCase{{"toy", "-V"}, ErrorKind::version_request, "toy", "toy 0.1\n"},
        ErrorCase{{"toy", "--version"}, ErrorKind::version_request, "toy", "toy 0.1\n"},
        // Only the root has a version flag.
        ErrorCase{{"toy", "put", "k", "-V"}, ErrorKind::unexpected_argument, "toy put", "'-V'"},
        ErrorCase{{"toy", "nope"},
                  ErrorKind::invalid_subcommand,
                  "toy",
                  "unrecognized subcommand 'nope'"},
        // No abbreviations of subcommands or long options.
        ErrorCase{{"toy", "pu", "k"}, ErrorKind::invalid_subcommand, "toy", "'pu'"},
        ErrorCase{
            {"toy", "put", "k", "--verb"}, ErrorKind::unexpected_argument, "toy put", "'--verb'"},
        ErrorCase{{"toy", "group", "nope"}, ErrorKind::invalid_subcommand, "toy group", "'nope'"},
        ErrorCase{{"toy", "put", "k", "v", "extra"},
                  ErrorKind::unexpected_argument,
                  "toy put",
                  "'extra'"},
        // A negative number is an option word.
        ErrorCase{{"toy", "put", "k", "-5"}, ErrorKind::unexpected_argument, "toy put", "'-5'"},
        ErrorCase{{"toy", "put", "k", "--count", "-5"},
                  ErrorKind::invalid_value,
                  "toy put",
                  "--count <COUNT>"},
        ErrorCase{
            {"toy", "put", "k", "--name"}, ErrorKind::invalid_value, "toy put", "--name <NAME>"},
        ErrorCase{{"toy", "put", "k", "--verbose=yes"},
                  ErrorKind::unexpected_argument,
                  "toy put",
                  "'yes'"},
        ErrorCase{{"toy", "put", "k", "--name", "a", "--name", "b"},
                  ErrorKind::unexpected_argument,
                  "toy put",
                  "cannot be used multiple times"},
        ErrorCase{{"toy", "put", "k", "--file", ""},
                  ErrorKind::invalid_value,
                  "toy put",
                  "--file <FILE>"},
        ErrorCase{{"toy", "put", "\xff"}, ErrorKind::invalid_text, "toy put", "<KEY>"},
        ErrorCase{
            {"toy", "put", "k", "-n\xfe"}, ErrorKind::invalid_text, "toy put", "--name <NAME>"},
        ErrorCase{{"toy", "run", "p", "a", "b", "c\xff"},
                  ErrorKind::invalid_text,
                  "toy run",
                  "'[REST]...'"},
        ErrorCase{{"toy", "put"}, ErrorKind::missing_required_argument, "toy put", "\n  <KEY>"},
        ErrorCase{
            {"toy", "put", "--verbose"}, ErrorKind::missing_required_argument, "toy put", "<KEY>"},
        ErrorCase{{"toy", "group", "secret"},
                  ErrorKind::missing_required_argument,
                  "toy group secret",
                  "<LEVEL>"},
        ErrorCase{
            {"toy", "put", "k", "-v=yes"}, ErrorKind::unexpected_argument, "toy put", "'yes'"},
        // After "--" a word where only subcommands are declared still names an unknown subcommand.
        ErrorCase{{"toy", "--", "put"},
                  ErrorKind::invalid_subcommand,
                  "toy",
                  "unrecognized subcommand 'put'"},
        ErrorCase{{"toy", "group", "--", "plain"},
                  ErrorKind::invalid_subcommand,
                  "toy group",
                  "'plain'"}),
    case_names::ByPrintedParam{});

// Words a message quotes are shown whole and harmless: whole characters, ill-formed bytes as
// U+FFFD, control and other unprintable characters escaped; the rest of the message as written.
struct Quoting {
    // The word at fault together with the complete message, so that a stray or missing byte
    // anywhere in it shows.
    std::vector<std::string> words;
    std::string message;
};

void PrintTo(const Quoting& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class QuotedWords : public testing::TestWithParam<Quoting> {};

// Compares the message byte for byte, unlike the error table, since a quoted word that is cut or
// escaped wrongly could still contain the expected piece.
TEST_P(QuotedWords, AreWholeCharactersWithControlsEscaped) {
    auto result = run(GetParam().words);
    ASSERT_TRUE(failed(result));
    EXPECT_EQ(reported(result).message, GetParam().message);
}

// In "-v\xe6\x97\xa5x" the flag `v` is consumed and the next character is refused: its three bytes
// are shown whole, without the x after it. The cut sequence in "-\xe6\x97x" gives one U+FFFD, not
// one for each byte. Backslashes and double quotes stay as typed. Two literals need care: the NUL
// row passes a length, because the string would otherwise end before the NUL, and "\xae" is split
// from "evil" because the e would be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Messages, QuotedWords,
    testing::Values(
        Quoting{{"toy", "put", "k", "-\xc3\xa9"}, "unexpected argument '-\xc3\xa9' found"},
        Quoting{{"toy", "put", "k", "-v\xe6\x97\xa5x"},
                "unexpected argument '-\xe6\x97\xa5' found"},
        Quoting{{"toy", "put", "k", "-v\xf0\x9f\x98\x80"},
                "unexpected argument '-\xf0\x9f\x98\x80' found"},
        Quoting{{"toy", "put", "k", "-\xff"}, "unexpected argument '-\xef\xbf\xbd' found"},
        Quoting{{"toy", "put", "k", "-v\xc3"}, "unexpected argument '-\xef\xbf\xbd' found"},
        Quoting{{"toy", "put", "k", "-\xe6\x97x"}, "unexpected argument '-\xef\xbf\xbd' found"},
        Quoting{{"toy", "no\x1b[2Jpe"}, "unrecognized subcommand 'no\\u{1b}[2Jpe'"},
        Quoting{{"toy", "line\nbreak"}, "unrecognized subcommand 'line\\nbreak'"},
        Quoting{{"toy", "help", "a\tb\r"}, "unrecognized subcommand 'a\\tb\\r'"},
        Quoting{{"toy", std::string("nul\0", 4)}, "unrecognized subcommand 'nul\\0'"},
        Quoting{{"toy",
                 "\xe2\x80\xae"
                 "evil"},
                "unrecognized subcommand '\\u{202e}evil'"},
        Quoting{{"toy", "put", "k", "v", "C:\\dir \"x\""},
                "unexpected argument 'C:\\dir \"x\"' found"},
        Quoting{{"toy", "put", "k", "--\x07"}, "unexpected argument '--\\u{7}' found"},
        Quoting{{"toy", "run", "p", "--color", "sometimes"},
                "invalid value 'sometimes' for '--color <WHEN>'\n  [possible values: auto, always, "
                "never]"},
        Quoting{{"toy", "put", "k", "--count", "1\n2"},
                "invalid value '1\\n2' for '--count <COUNT>': invalid digit found in string"},
        Quoting{
            {"toy", "put", "k", "--verbose=\x1b]0;x\x07"},
            "unexpected value '\\u{1b}]0;x\\u{7}' for '--verbose' found; no more were expected"}),
    case_names::ByPrintedParam{});

// A tip offers a name the command at hand accepts where the word stood, never the word itself.
struct TipCase {
    // A command line that must fail and the exact list of tips for it. An empty list demands that
    // there be no tip, not that tips go unchecked.
    std::vector<std::string> words;
    std::vector<std::string> tips;
};

void PrintTo(const TipCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class Tips : public testing::TestWithParam<TipCase> {};

// The whole list is compared, so an extra tip fails as much as a missing one. The message is
// printed on a mismatch to show which error the tips belong to.
TEST_P(Tips, OfferOnlyNamesThatWouldBeAccepted) {
    auto result = run(GetParam().words);
    ASSERT_TRUE(failed(result));
    EXPECT_EQ(reported(result).tips, GetParam().tips) << reported(result).message;
}

// Several rows come in pairs that differ in one respect. `ptu` gets a tip right after `toy` but
// none after "--"; `--versoin` gets one at the root but none under `put`; `plian` gets one as a
// name within `help group` just as it does under `group` itself.
INSTANTIATE_TEST_SUITE_P(
    SimilarNames, Tips,
    testing::Values(
        TipCase{{"toy", "ptu", "k"}, {"tip: a similar subcommand exists: 'put'"}},
        TipCase{{"toy", "hlep"}, {"tip: a similar subcommand exists: 'help'"}},
        TipCase{{"toy", "help", "hlep"}, {"tip: a similar subcommand exists: 'help'"}},
        TipCase{{"toy", "group", "plian"}, {"tip: a similar subcommand exists: 'plain'"}},
        TipCase{{"toy", "put", "k", "--cuont", "3"}, {"tip: a similar argument exists: '--count'"}},
        TipCase{{"toy", "--versoin"}, {"tip: a similar argument exists: '--version'"}},
        // No tip for the word typed, which the command refused where it stood.
        TipCase{{"toy", "help", "help", "put"}, {}}, TipCase{{"toy", "put", "k", "--help=x"}, {}},
        // After "--" no subcommand is accepted at all.
        TipCase{{"toy", "--", "put"}, {}}, TipCase{{"toy", "--", "ptu"}, {}},
        // `help` is accepted only as the last name, and only under a command with subcommands.
        TipCase{{"toy", "help", "hlep", "put"}, {}}, TipCase{{"toy", "help", "put", "hel"}, {}},
        TipCase{{"toy", "help", "group", "plian", "x"},
                {"tip: a similar subcommand exists: 'plain'"}},
        // Hidden names are never offered; a subcommand has no version flag to offer.
        TipCase{{"toy", "group", "secre"}, {}}, TipCase{{"toy", "put", "k", "--versoin"}, {}}),
    case_names::ByPrintedParam{});

// Where paths are bytes, any word names one. Where they are UTF-16 (Windows), a lone surrogate
// does, as a UTF-16 command line may hold it, but not bytes that no UTF-16 text gives.
#ifdef _WIN32
constexpr bool any_bytes_name_a_path = false;
#else
// A constant tested with an ordinary `if`, so that the code for both kinds of platform is compiled
// everywhere and only the expected outcome differs.
constexpr bool any_bytes_name_a_path = true;
#endif

// The same bytes that are refused as a text value are accepted for a path, subject to the
// platform. The bytes ed a0 80 are the three-byte form of the lone surrogate U+D800, which is not
// valid UTF-8; ff cannot start or continue any UTF-8 character.
TEST(Matching, PathsNeedNotBeText) {
    for (const std::string word : {"\xed\xa0\x80/x", "\xff/x"}) {
        auto result = run({"toy", "put", "k", "--file", word});
        // Only the ff word depends on the platform; the surrogate must be accepted on both.
        // `continue` is needed because a refused word leaves no matches to read below.
        if (word == "\xff/x" && !any_bytes_name_a_path) {
            ASSERT_TRUE(failed(result));
            EXPECT_EQ(reported(result).kind, ErrorKind::invalid_text);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<argparse::Matches>(result)) << word;
        auto sub = std::get<argparse::Matches>(result).take_subcommand();
        // The path must come back with its bytes unchanged, with no replacement character and no
        // normalising.
        EXPECT_EQ(sub->second.take_one<argparse::PathWord>("file"), argparse::PathWord{word});
    }
}

// A default can be read like a typed value, so only `given_on_command_line` tells the two apart:
// here `key` was typed, while `count` is 1 without having been given.
TEST(Matching, OnlyCommandLineValuesCountAsGiven) {
    auto result = run({"toy", "put", "k"});
    auto sub = std::get<argparse::Matches>(result).take_subcommand();
    EXPECT_TRUE(sub->second.given_on_command_line("key"));
    EXPECT_FALSE(sub->second.given_on_command_line("count"));
    EXPECT_EQ(sub->second.take_one<std::uint64_t>("count"), 1u);
    // Taking removes: a second read finds nothing.
    EXPECT_EQ(sub->second.take_one<std::uint64_t>("count"), std::nullopt);
}

// Fixes the complete layout once, including the blank lines between error, tip, usage and hint.
// The second half looks only for the tip, to show that options take the same path through
// `render`.
TEST(ErrorLayout, QuotesTheWordGivesUsageHintAndNearMiss) {
    auto result = run({"toy", "ptu", "k"});
    EXPECT_EQ(argparse::render(reported(result)),
              "error: unrecognized subcommand 'ptu'\n"
              "\n"
              "  tip: a similar subcommand exists: 'put'\n"
              "\n"
              "Usage: toy [COMMAND]\n"
              "\n"
              "For more information, try '--help'.\n");
    auto option = run({"toy", "put", "k", "--cuont", "3"});
    EXPECT_NE(argparse::render(reported(option)).find("tip: a similar argument exists: '--count'"),
              std::string::npos);
}

// Help arrives as the message of a reported outcome, like an error. On each page the descriptions
// start in one column set by the widest entry of all sections: at the root that is "-V, --version"
// with 13 characters, so with two blanks after it `put` is padded to 15. An entry with no
// description ends without trailing blanks.
TEST(HelpPage, IsRenderedFromTheDeclarations) {
    auto root = run({"toy", "--help"});
    EXPECT_EQ(reported(root).message,
              "A toy tool\n"
              "\n"
              "Usage: toy [COMMAND]\n"
              "\n"
              "Commands:\n"
              "  put            Store a value\n"
              "  run            Run a program\n"
              "  group          A group of commands\n"
              "  help           Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Options:\n"
              "  -h, --help     Print help\n"
              "  -V, --version  Print version\n");
    // On this page "    --count <COUNT>" is the widest entry with 19 characters, its first four
    // standing in for a missing short form. That is why `[VALUE]` in the other section is followed
    // by 14 blanks, up to column 21.
    auto put = run({"toy", "help", "put"});
    EXPECT_EQ(reported(put).message,
              "Store a value\n"
              "\n"
              "Usage: toy put [OPTIONS] <KEY> [VALUE]\n"
              "\n"
              "Arguments:\n"
              "  <KEY>\n"
              "  [VALUE]              [default: none]\n"
              "\n"
              "Options:\n"
              "      --count <COUNT>  How many [default: 1]\n"
              "      --size <SIZE>\n"
              "      --file <FILE>\n"
              "  -v, --verbose\n"
              "  -n, --name <NAME>\n"
              "  -h, --help           Print help\n");
    // The hidden subcommand can be matched, as the tables above show, but its name must not appear
    // on the page of its parent.
    auto group = run({"toy", "group", "--help"});
    EXPECT_EQ(reported(group).message.find("secret"), std::string::npos);
    // `help` can itself be asked about when it is the last name, and then has a page and a usage
    // line of its own. With another name after it, as in `toy help help put`, it is refused.
    auto help_of_help = run({"toy", "help", "help"});
    EXPECT_NE(reported(help_of_help).message.find("Usage: toy help [COMMAND]...\n"),
              std::string::npos);
}

}  // namespace
