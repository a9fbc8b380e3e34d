// Completion over the mirrel grammar: every subcommand and every option is offered where it may
// be typed, with its text; the hidden subcommands never are.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "complete_property.hpp"
#include "mirrel/cli/cli.hpp"
#include "support/case_names.hpp"
#include "support/complete_support.hpp"

namespace {

// Asks the completion engine what it offers at a given place in a mirrel command line and compares
// the answer as one text, so that both the offers and their order are fixed. The helper builds the
// grammar, puts the program name before the words already typed and passes the unfinished word on.
// Two tables run through it, while separate tests cover hidden names, help texts and a consistency
// check over whole command lines.
std::string offered(std::vector<std::string_view> before, std::string_view partial) {
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    before.insert(before.begin(), "mirrel");
    return complete_support::offered(grammar.root(), before, partial);
}

// Compared as plain text, so the order matters as much as the names. A new visible subcommand has
// to be added here at the place where it is offered.
constexpr std::string_view shown_commands =
    "setup poll send ring list whoami stop cleanup-session gsd-setup reboot session-resume "
    "plugin-session-start live new-alarm list-working doctor help";
constexpr std::string_view live_commands =
    "start stop list commune pulse-wait list-psyches context-save psyche-download clear-psyche "
    "revive boot-spine signoff amend-signoff help";

TEST(MirrelCompletion, OffersEveryShownSubcommandAndNoHiddenOne) {
    EXPECT_EQ(offered({}, ""), shown_commands);
    EXPECT_EQ(offered({"live"}, ""), live_commands);
    // The word after `help` is again a command name, so the same list is expected, with `help`
    // itself in it.
    EXPECT_EQ(offered({"help"}, ""), shown_commands);
    EXPECT_EQ(offered({"help", "live"}, ""), live_commands);
}

TEST(MirrelCompletion, HiddenSubcommandsAreNeverOfferedNotEvenTypedWhole) {
    for (std::string_view hidden :
         {"reply", "signoff", "stash", "hook-subagent-start", "hook-subagent-stop",
          "_psyche-wrapper", "_spine-wrapper", "_touch-wrapper", "hook-check", "hook-idle",
          "hook-prompt", "_echo-commune"}) {
        // Tries each beginning of the name up to the whole of it: `r`, `re` and so on to `reply`.
        // The empty beginning is left to the full listing test.
        for (std::size_t length = 1; length <= hidden.size(); ++length) {
            const std::string prefix(hidden.substr(0, length));
            // The blanks around the offers and around the name make this a search for a whole
            // word, so a longer offer that merely contains the hidden name is no hit.
            const std::string words = " " + offered({}, prefix) + " ";
            EXPECT_EQ(words.find(" " + std::string(hidden) + " "), std::string::npos)
                << "offered for '" << prefix << "'";
        }
    }
    // The live group's own signoff is shown.
    EXPECT_EQ(offered({"live"}, "sig"), "signoff");
}

struct Case {
    std::vector<std::string_view> before;  // after "mirrel"
    std::string_view partial;
    // The offers joined by blanks, a text such as `files after '--message-file='` where a path is
    // wanted, or empty when nothing is offered.
    std::string offered;
};

// Prints the typed words and then the unfinished one in brackets, so `poll` with `-` reads `poll
// [-]`. The expected offers are left out.
void PrintTo(const Case& c, std::ostream* os) {
    for (std::string_view word : c.before) *os << word << ' ';
    *os << '[' << c.partial << ']';
}

class MirrelCompletionAt : public testing::TestWithParam<Case> {};

TEST_P(MirrelCompletionAt, Offers) {
    EXPECT_EQ(offered(GetParam().before, GetParam().partial), GetParam().offered);
}

// Every option of every subcommand, in declaration order, with the automatic --help.
INSTANTIATE_TEST_SUITE_P(
    EveryOption, MirrelCompletionAt,
    testing::Values(Case{{"setup"}, "-", "--help"},
                    Case{{"poll"},
                         "-",
                         "--setup --live --psyche --timeout --session-id --pulse-interval --help"},
                    Case{{"send"}, "-", "--reply-to --deferred --help"},
                    Case{{"ring"}, "-", "--help"}, Case{{"list"}, "-", "--online --help"},
                    Case{{"whoami"}, "-", "--help"}, Case{{"stop"}, "-", "--all --help"},
                    Case{{"cleanup-session"}, "-", "--help"}, Case{{"reboot"}, "-", "--help"},
                    Case{{"new-alarm"}, "-", "--message-file --help"},
                    Case{{"list-working"}, "-", "--help"}, Case{{"doctor"}, "-", "--fix --help"},
                    Case{{"live"}, "-", "--help"}, Case{{"live", "start"}, "-", "--period --help"},
                    Case{{"live", "stop"}, "-", "--all --help"},
                    Case{{"live", "revive"}, "-", "--period --help"},
                    Case{{"live", "signoff"}, "-", "--message --help"},
                    Case{{"live", "context-save"}, "-", "--help"},
                    Case{{}, "-", "--help --version"},
                    // Typed explicitly, a hidden command still completes its own options.
                    Case{{"_psyche-wrapper"}, "-", "--help"}),
    case_names::ByPrintedParam{});

// These rows depend on what is already typed. `--ses` brings `--session-id` until that option is
// on the line, and then nothing. An empty word after `list` brings its options, but after
// `--timeout`, where a value is due, it brings nothing.
INSTANTIATE_TEST_SUITE_P(
    Typing, MirrelCompletionAt,
    testing::Values(
        Case{{}, "li", "list live list-working"}, Case{{"live"}, "st", "start stop"},
        Case{{"poll", "myid"}, "--ses", "--session-id"},
        Case{{"poll", "myid", "--session-id", "x"}, "--ses", ""},
        // A hidden alias typed whole gets its closing blank; its prefix nothing.
        Case{{}, "deliver", "deliver"}, Case{{}, "as", ""},
        Case{{"new-alarm", "a", "b", "--message-file"}, "", "files after ''"},
        Case{{"new-alarm", "a", "b"}, "--message-file=/t", "files after '--message-file='"},
        // After "--", and once a message has begun, a word is a message word.
        Case{{"new-alarm", "a", "b", "--"}, "--m", ""},
        Case{{"new-alarm", "a", "b", "one"}, "--m", ""}, Case{{"list"}, "", "--online --help"},
        Case{{"poll", "myid", "--timeout"}, "", ""}),
    case_names::ByPrintedParam{});

TEST(MirrelCompletion, OptionsCarryTheirHelpText) {
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    const std::string_view before[] = {"mirrel", "doctor"};
    // Calls the engine directly, because the helper's joined text does not show the descriptions.
    const argparse::Completion completion = argparse::complete(grammar.root(), before, "--f");
    // Has to stop the test on a mismatch, since the next check reads the first candidate.
    ASSERT_EQ(completion.candidates.size(), 1u);
    EXPECT_EQ(completion.candidates[0].description,
              "Auto-fix issues (clean stale perches, registry entries)");
}

TEST(MirrelCompletion, OffersOnlyWhatTheMatcherAccepts) {
    // The program name is written out here because these vectors do not pass through the helper.
    // They mix an alias, attached and separate option values, `--`, and option names that stand
    // among trailing words.
    const std::vector<std::vector<std::string>> vectors = {
        {"mirrel", "poll", "myid", "listen", "--setup", "--timeout", "5", "--session-id=s"},
        {"mirrel", "ask", "target", "from"},
        {"mirrel", "live", "signoff", "x", "y", "-m", "done"},
        {"mirrel", "live", "context-save", "selfid", "a", "--period", "b"},
        {"mirrel", "new-alarm", "a", "b", "--message-file", "f", "one", "--message-file"},
        {"mirrel", "reply", "sender", "--", "-x"},
        {"mirrel", "_psyche-wrapper", "me", "600", "2", "main"},
        {"mirrel", "help", "live", "start"},
    };
    for (const auto& words : vectors) {
        // The result is empty when the property holds and otherwise carries a description, which
        // becomes the failure message.
        const auto violation = fuzzing::complete_property_violation(words);
        EXPECT_FALSE(violation.has_value()) << violation.value_or("");
    }
}

}  // namespace
