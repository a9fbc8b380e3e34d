// The mirrel grammar end to end through parse_from_args: one table of vectors and expected
// renderings per command family, the refusals, the help listings and the declarations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "mirrel/argparse/format.hpp"
#include "mirrel/argparse/parse.hpp"
#include "mirrel/cli/cli.hpp"
#include "support/case_names.hpp"

namespace {

using argparse::ErrorKind;

// Feeds command lines to the mirrel parser and compares the result, a command record or an error,
// with exact expectations. `mirrel_vector` adds the program name, and `outcome` turns either
// result into one text, while the refusal table compares the error's kind and command path.
// Further tests read the help pages, walk the declared commands to check their naming, and build
// matches by hand to reach the errors of extraction. The remaining ones check that extraction
// empties the matches, that parallel parsing gives equal answers, and how errors are printed.
std::vector<std::string> mirrel_vector(const std::vector<std::string>& words) {
    std::vector<std::string> args{"mirrel"};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

// Gives one comparable text for whichever result comes back, so a table row can expect a record or
// an error in the same way. `no command` stands for a successful parse whose command is empty.
std::string outcome(const std::vector<std::string>& words) {
    const auto args = mirrel_vector(words);
    auto result = mirrel::parse_from_args(args);
    if (auto* cli = std::get_if<mirrel::Cli>(&result)) {
        return cli->command ? mirrel::debug_repr(*cli->command) : "no command";
    }
    // This prefix marks the error branch and comes on top of the one `render` writes, which is why
    // expected error texts begin with `error: error: `.
    return "error: " + mirrel::render(std::get<mirrel::CommandParseError>(result));
}

// One row of a grammar table: the words after the program name and the record they must give.
struct Parsed {
    std::vector<std::string> words;
    // The debug text of the command alone, without the surrounding `Cli`, so `stop` gives `Stop {
    // id: None, all: false }`.
    std::string rendering;
};

// Failure messages and case names show the words, not the bytes of the record.
void PrintTo(const Parsed& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

// Holds no state. It only ties the tables below to one test body, so a new command family needs
// just another instantiation.
class Grammar : public testing::TestWithParam<Parsed> {};

// A vector that is refused by mistake also comes back as text, so the failure shows the parser's
// error message beside the expected record.
TEST_P(Grammar, YieldsTheRecord) {
    EXPECT_EQ(outcome(GetParam().words), GetParam().rendering);
}

// The numbers lie at the ends of the 64-bit range, 0 and 18446744073709551615, and a leading `+`
// is accepted but not kept. Optional fields print as `None` when left out and `Some(...)` when
// given, whereas `mode` falls back to `listen`. The aliases `deliver` and `ask` must give the same
// records as `send` and `ring`. In `send t --deferred f` the flag takes no value, so `f` is still
// the sender.
INSTANTIATE_TEST_SUITE_P(
    Messaging, Grammar,
    testing::Values(
        Parsed{{"setup", "a"}, R"(Setup { id: "a", mode: "listen" })"},
        Parsed{
            {"poll", "x", "--timeout", "0", "--pulse-interval=18446744073709551615"},
            R"(Poll { id: "x", mode: "listen", setup: false, live: false, psyche: false, timeout: 0, session_id: None, pulse_interval: Some(18446744073709551615) })"},
        Parsed{
            {"poll", "x", "--timeout", "+18446744073709551615", "--psyche"},
            R"(Poll { id: "x", mode: "listen", setup: false, live: false, psyche: true, timeout: 18446744073709551615, session_id: None, pulse_interval: None })"},
        Parsed{{"send", "t", "--deferred", "f"},
               R"(Send { target: "t", from: Some("f"), reply_to: None, deferred: true })"},
        Parsed{{"deliver", "t"},
               R"(Send { target: "t", from: None, reply_to: None, deferred: false })"},
        Parsed{{"ask", "t", "f"}, R"(Ring { target: "t", from: Some("f") })"},
        Parsed{{"list", "--online"}, "List { online: true }"}, Parsed{{"whoami"}, "Whoami"},
        Parsed{{"stop"}, "Stop { id: None, all: false }"},
        Parsed{{"stop", "myid", "--all"}, R"(Stop { id: Some("myid"), all: true })"},
        Parsed{{"reply", "s"}, R"(Reply { sender: "s", my_id: None })"},
        // The program name is never matched: the first word is what selects.
        Parsed{{"list"}, "List { online: false }"},
        // Texts are carried exactly; escapes only appear in the rendering.
        Parsed{{"setup", "a\"b\\c\nd\te\r\x01", "\xc3\xa9\xcc\x81"},
               R"(Setup { id: "a\"b\\c\nd\te\r\u{1}", mode: "é\u{301}" })"},
        Parsed{{"setup", "--", "-x"}, R"(Setup { id: "-x", mode: "listen" })"}),
    case_names::ByPrintedParam{});

// The alarm's message is a list, so leaving it out prints `[]` and not `None`. `--message-file`
// may stand before or after the two required words, as long as no message word has been read. With
// `--message-file f one` the file is `f` and the message is `one`. The surrogate's three bytes are
// not valid UTF-8, so the record shows them as byte escapes.
INSTANTIATE_TEST_SUITE_P(
    Sessions, Grammar,
    testing::Values(
        Parsed{{"signoff", "me"}, R"(Signoff { id: "me", has_psyche: None })"},
        Parsed{{"signoff", "me", "yes"}, R"(Signoff { id: "me", has_psyche: Some("yes") })"},
        Parsed{{"plugin-session-start"}, "PluginSessionStart"},
        Parsed{{"new-alarm", "a", "b"},
               R"(NewAlarm { self_id: "a", time_spec: "b", message_file: None, message: [] })"},
        Parsed{
            {"new-alarm", "a", "b", "one", "two"},
            R"(NewAlarm { self_id: "a", time_spec: "b", message_file: None, message: ["one", "two"] })"},
        Parsed{
            {"new-alarm", "a", "b", "--message-file", "f", "one"},
            R"(NewAlarm { self_id: "a", time_spec: "b", message_file: Some("f"), message: ["one"] })"},
        Parsed{
            {"new-alarm", "--message-file=f", "a", "b"},
            R"(NewAlarm { self_id: "a", time_spec: "b", message_file: Some("f"), message: [] })"},
        // After the first message word, even the option is a message word.
        Parsed{
            {"new-alarm", "a", "b", "one", "--message-file", "f", "-h"},
            R"(NewAlarm { self_id: "a", time_spec: "b", message_file: None, message: ["one", "--message-file", "f", "-h"] })"},
        // A path need not be text: a lone surrogate is what a UTF-16 command line may hold.
        Parsed{
            {"new-alarm", "a", "b", "--message-file", "\xed\xa0\x80"},
            R"(NewAlarm { self_id: "a", time_spec: "b", message_file: Some("\xed\xa0\x80"), message: [] })"},
        Parsed{{"list-working"}, "ListWorking { self_id: None }"},
        Parsed{{"list-working", "me"}, R"(ListWorking { self_id: Some("me") })"},
        Parsed{{"doctor", "--fix"}, "Doctor { fix: true }"}),
    case_names::ByPrintedParam{});

// The two numbers of `_psyche-wrapper` have different widths. `period` goes up to
// 18446744073709551615, the largest 64-bit value, and `gen` up to 4294967295, the largest 32-bit
// one. The refusal table holds the value one above for `gen`. A sign is accepted here as well, so
// `+0` is read as 0.
INSTANTIATE_TEST_SUITE_P(
    HiddenHooksAndWrappers, Grammar,
    testing::Values(
        Parsed{{"hook-subagent-start"}, "HookSubagentStart"},
        Parsed{{"hook-subagent-stop"}, "HookSubagentStop"}, Parsed{{"hook-check"}, "HookCheck"},
        Parsed{{"hook-idle"}, "HookIdle"}, Parsed{{"hook-prompt"}, "HookPrompt"},
        Parsed{{"_psyche-wrapper", "me", "600", "2", "main"},
               R"(PsycheWrapper { self_id: "me", period: 600, gen: 2, session_name: "main" })"},
        Parsed{
            {"_psyche-wrapper", "me", "18446744073709551615", "4294967295", "main"},
            R"(PsycheWrapper { self_id: "me", period: 18446744073709551615, gen: 4294967295, session_name: "main" })"},
        Parsed{{"_psyche-wrapper", "me", "0", "+0", "main"},
               R"(PsycheWrapper { self_id: "me", period: 0, gen: 0, session_name: "main" })"},
        Parsed{{"_spine-wrapper", "s", "t"}, R"(SpineWrapper { spine_id: "s", touch_id: "t" })"},
        Parsed{{"_touch-wrapper", "s", "t"}, R"(TouchWrapper { spine_id: "s", touch_id: "t" })"},
        Parsed{{"_echo-commune", "u", "me", "p"},
               R"(EchoCommune { session_uuid: "u", self_id: "me", psyche_id: "p" })"}),
    case_names::ByPrintedParam{});

// Live records are nested, the inner command standing inside `Live { command: ... }`. The short
// option takes its value as the next word, attached directly or after `=`. Only the first `=`
// separates, so `-m=a=b` carries `a=b`. In `context-save` the first summary word ends option
// reading, and `--period` after it is plain text.
INSTANTIATE_TEST_SUITE_P(
    Live, Grammar,
    testing::Values(
        Parsed{{"live", "list"}, "Live { command: List }"},
        Parsed{{"live", "stop"}, "Live { command: Stop { id: None, all: false } }"},
        Parsed{{"live", "psyche-download"}, "Live { command: PsycheDownload { self_id: None } }"},
        Parsed{{"live", "clear-psyche"}, "Live { command: ClearPsyche { self_id: None } }"},
        Parsed{{"live", "pulse-wait", "0"}, "Live { command: PulseWait { seconds: 0 } }"},
        Parsed{{"live", "pulse-wait", "18446744073709551615"},
               "Live { command: PulseWait { seconds: 18446744073709551615 } }"},
        Parsed{{"live", "context-save", "me"},
               R"(Live { command: ContextSave { self_id: "me", summary: [] } })"},
        Parsed{
            {"live", "context-save", "selfid", "a", "--period", "b"},
            R"(Live { command: ContextSave { self_id: "selfid", summary: ["a", "--period", "b"] } })"},
        Parsed{{"live", "boot-spine", "s"}, R"(Live { command: BootSpine { id: "s" } })"},
        Parsed{{"live", "signoff", "x"},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: None } })"},
        Parsed{
            {"live", "signoff", "x", "y", "-m", "done"},
            R"(Live { command: Signoff { id: "x", has_psyche: Some("y"), message: Some("done") } })"},
        Parsed{{"live", "signoff", "x", "--message", "done"},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: Some("done") } })"},
        Parsed{{"live", "signoff", "x", "-mdone"},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: Some("done") } })"},
        // An attached '=' with nothing after it is the empty text, in both forms.
        Parsed{{"live", "signoff", "x", "-m="},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: Some("") } })"},
        Parsed{{"live", "signoff", "x", "--message="},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: Some("") } })"},
        Parsed{{"live", "signoff", "x", "-m=a=b"},
               R"(Live { command: Signoff { id: "x", has_psyche: None, message: Some("a=b") } })"},
        Parsed{{"live", "amend-signoff", "tarn"},
               R"(Live { command: AmendSignoff { self_id: "tarn", message: [] } })"}),
    case_names::ByPrintedParam{});

// A row for a vector that must not give a record. Requests for help and for the version belong
// here too, since the parser returns them as errors with kinds of their own.
struct Refused {
    std::vector<std::string> words;
    ErrorKind kind;
    std::string command;  // the command the error is presented for
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

// Kept apart from the grammar fixture because its rows are compared by kind and command path, so a
// change of wording in a message does not break them.
class Refusals : public testing::TestWithParam<Refused> {};

TEST_P(Refusals, AreErrorsOfTheirCommand) {
    const auto args = mirrel_vector(GetParam().words);
    auto result = mirrel::parse_from_args(args);
    // Has to end the test here, because `std::get` below throws when the vector was accepted after
    // all. The message then shows the record that came out.
    ASSERT_TRUE(std::holds_alternative<mirrel::CommandParseError>(result))
        << outcome(GetParam().words);
    const auto& error = std::get<mirrel::CommandParseError>(result);
    EXPECT_EQ(error.kind, GetParam().kind) << mirrel::render(error);
    // The path uses the command's primary name and not the word typed, so `help ask` is reported
    // for `mirrel ring`.
    EXPECT_EQ(error.command_path, GetParam().command);
}

// `help_display` is the page shown because nothing was chosen, `help_request` the page somebody
// asked for. A number that cannot be read or does not fit is a `value_error`. `--period -1` is an
// `invalid_value` instead, the same kind as `--message-file` with nothing after it, while `-1`
// placed after `--` does reach the number check and gives `value_error`. `-V` is known to the root
// alone, hence the refusal after `whoami`. Command names are case sensitive, so `Setup` is
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Refusals,
    testing::Values(
        Refused{{}, ErrorKind::help_display, "mirrel"},
        Refused{{"--"}, ErrorKind::help_display, "mirrel"},
        Refused{{"live"}, ErrorKind::help_display, "mirrel live"},
        Refused{{"help"}, ErrorKind::help_request, "mirrel"},
        Refused{{"help", "live", "start"}, ErrorKind::help_request, "mirrel live start"},
        Refused{{"live", "help", "signoff"}, ErrorKind::help_request, "mirrel live signoff"},
        Refused{{"help", "ask"}, ErrorKind::help_request, "mirrel ring"},
        Refused{{"doctor", "-h"}, ErrorKind::help_request, "mirrel doctor"},
        Refused{{"-V"}, ErrorKind::version_request, "mirrel"},
        Refused{{"whoami", "-V"}, ErrorKind::unexpected_argument, "mirrel whoami"},
        Refused{{"foobar"}, ErrorKind::invalid_subcommand, "mirrel"},
        Refused{{""}, ErrorKind::invalid_subcommand, "mirrel"},
        Refused{{"Setup", "x"}, ErrorKind::invalid_subcommand, "mirrel"},
        Refused{{"live", "nope"}, ErrorKind::invalid_subcommand, "mirrel live"},
        // After "--", a word where only subcommands are declared is an unknown subcommand.
        Refused{{"--", "setup", "x"}, ErrorKind::invalid_subcommand, "mirrel"},
        Refused{{"live", "--", "list"}, ErrorKind::invalid_subcommand, "mirrel live"},
        Refused{{"-x"}, ErrorKind::unexpected_argument, "mirrel"},
        Refused{{"setup"}, ErrorKind::missing_required_argument, "mirrel setup"},
        Refused{{"poll"}, ErrorKind::missing_required_argument, "mirrel poll"},
        Refused{{"send"}, ErrorKind::missing_required_argument, "mirrel send"},
        Refused{{"reply"}, ErrorKind::missing_required_argument, "mirrel reply"},
        Refused{{"signoff"}, ErrorKind::missing_required_argument, "mirrel signoff"},
        Refused{{"stash"}, ErrorKind::missing_required_argument, "mirrel stash"},
        Refused{{"new-alarm", "a"}, ErrorKind::missing_required_argument, "mirrel new-alarm"},
        Refused{{"_psyche-wrapper", "me", "600", "2"},
                ErrorKind::missing_required_argument,
                "mirrel _psyche-wrapper"},
        Refused{
            {"_spine-wrapper", "s"}, ErrorKind::missing_required_argument, "mirrel _spine-wrapper"},
        Refused{{"_echo-commune", "u", "me"},
                ErrorKind::missing_required_argument,
                "mirrel _echo-commune"},
        Refused{{"live", "start"}, ErrorKind::missing_required_argument, "mirrel live start"},
        Refused{
            {"live", "pulse-wait"}, ErrorKind::missing_required_argument, "mirrel live pulse-wait"},
        Refused{{"live", "amend-signoff"},
                ErrorKind::missing_required_argument,
                "mirrel live amend-signoff"},
        Refused{{"setup", "a", "b", "c"}, ErrorKind::unexpected_argument, "mirrel setup"},
        Refused{{"stop", "a", "b"}, ErrorKind::unexpected_argument, "mirrel stop"},
        Refused{{"whoami", "x"}, ErrorKind::unexpected_argument, "mirrel whoami"},
        Refused{{"gsd-setup", "x"}, ErrorKind::unexpected_argument, "mirrel gsd-setup"},
        Refused{{"hook-idle", "x"}, ErrorKind::unexpected_argument, "mirrel hook-idle"},
        Refused{{"doctor", "--fixx"}, ErrorKind::unexpected_argument, "mirrel doctor"},
        Refused{{"send", "t", "--bogus"}, ErrorKind::unexpected_argument, "mirrel send"},
        Refused{{"live", "list", "x"}, ErrorKind::unexpected_argument, "mirrel live list"},
        Refused{{"live", "start", "w", "--period", "-1"},
                ErrorKind::invalid_value,
                "mirrel live start"},
        Refused{{"poll", "x", "--timeout", "abc"}, ErrorKind::value_error, "mirrel poll"},
        Refused{{"poll", "x", "--timeout", "18446744073709551616"},
                ErrorKind::value_error,
                "mirrel poll"},
        Refused{{"_psyche-wrapper", "me", "600", "4294967296", "main"},
                ErrorKind::value_error,
                "mirrel _psyche-wrapper"},
        Refused{{"_psyche-wrapper", "me", "abc", "2", "main"},
                ErrorKind::value_error,
                "mirrel _psyche-wrapper"},
        Refused{{"_psyche-wrapper", "me", "1", "--", "-1", "main"},
                ErrorKind::value_error,
                "mirrel _psyche-wrapper"},
        Refused{{"live", "pulse-wait", "18446744073709551616"},
                ErrorKind::value_error,
                "mirrel live pulse-wait"},
        Refused{{"new-alarm", "a", "b", "--message-file"},
                ErrorKind::invalid_value,
                "mirrel new-alarm"},
        Refused{{"new-alarm", "a", "b", "--message-file", ""},
                ErrorKind::invalid_value,
                "mirrel new-alarm"},
        Refused{{"setup", "\xff"}, ErrorKind::invalid_text, "mirrel setup"},
        Refused{{"poll", "x", "--session-id", "\xc3"}, ErrorKind::invalid_text, "mirrel poll"}),
    case_names::ByPrintedParam{});

// Bytes that are not UTF-8 and that no UTF-16 text gives name a path where paths are bytes, and
// none where they are UTF-16 (Windows).
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(PathBytes, Refusals,
                         testing::Values(Refused{
                             {"new-alarm", "a", "b", "--message-file", "\xff\xfe"},
                             ErrorKind::invalid_text,
                             "mirrel new-alarm"}),
                         case_names::ByPrintedParam{});
#else
// Outside Windows the same two bytes must be accepted and carried unchanged, so this row belongs
// to the record table and not to the refusals. The bytes 0xff and 0xfe do not occur in UTF-8, so
// the record prints them as escapes.
INSTANTIATE_TEST_SUITE_P(
    PathBytes, Grammar,
    testing::Values(Parsed{
        {"new-alarm", "a", "b", "--message-file", "\xff\xfe"},
        R"(NewAlarm { self_id: "a", time_spec: "b", message_file: Some("\xff\xfe"), message: [] })"}),
    case_names::ByPrintedParam{});
#endif

// Help and version pages travel as the message of an error, so this takes the error's raw message
// and not its rendered form. The words must therefore lead to an error. If they gave a record,
// `std::get` would throw and the calling test would fail.
std::string help_of(std::vector<std::string> words) {
    const auto args = mirrel_vector(words);
    auto result = mirrel::parse_from_args(args);
    return std::get<mirrel::CommandParseError>(result).message;
}

// Reads the command names back out of a help page in the order shown, so that tests can compare
// the listing without fixing the descriptions. The page must have a `Commands:` section that is
// closed by a blank line.
std::vector<std::string> listed_commands(const std::string& help) {
    std::vector<std::string> names;
    const auto start = help.find("Commands:\n");
    const auto end = help.find("\n\n", start);
    // 10 is the length of `Commands:` with its newline, so the block begins at the first command
    // line. It stops before the blank line, and its last line therefore has no newline.
    std::string block = help.substr(start + 10, end - start - 10);
    std::size_t pos = 0;
    while (pos < block.size()) {
        // For that last line `find` returns `npos`, and the minimum turns it into the end of the
        // block.
        const auto line_end = std::min(block.find('\n', pos), block.size());
        const std::string line = block.substr(pos, line_end - pos);
        // Each entry is indented by two blanks and its name runs to the next blank. In `  ring
        // Send` that blank is at index 6, and 6 - 2 gives the four letters of `ring`.
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
        // Steps over the newline. After the last line the position is one past the block's size,
        // which ends the loop.
        pos = line_end + 1;
    }
    return names;
}

TEST(HelpListing, RootShowsTheShownCommandsInPositionOrder) {
    const std::string help = help_of({"--help"});
    EXPECT_EQ(help, help_of({}));  // nothing given shows the same page
    // Fixes both the set and the order. The final `help` is not one of the declared subcommands
    // but is listed with them.
    EXPECT_EQ(listed_commands(help),
              (std::vector<std::string>{"setup", "poll", "send", "ring", "list", "whoami", "stop",
                                        "cleanup-session", "gsd-setup", "reboot", "session-resume",
                                        "plugin-session-start", "live", "new-alarm", "list-working",
                                        "doctor", "help"}));
    EXPECT_TRUE(
        help.starts_with("Carrier mirrel messaging for Claude Code\n\nUsage: mirrel [COMMAND]\n"));
    // The alias appears only as a note behind the description of the command it stands for, not as
    // an entry of its own.
    EXPECT_NE(help.find("  ring                  Send a message and wait for reply (alias: ask)\n"),
              std::string::npos);
    // Some words are searched with a line break and the indent in front, because they may occur
    // elsewhere on the page. A plain `ask` would hit `(alias: ask)` and a plain `reply` the words
    // `wait for reply`, both of which the check above demands.
    for (const char* hidden :
         {"deliver", "\n  ask", "\n  reply", "signoff", "stash", "hook-", "_psyche", "_echo"}) {
        EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
    }
    EXPECT_NE(help.find("  -V, --version"), std::string::npos);
}

TEST(HelpListing, LiveShowsItsThirteenCommands) {
    const std::string help = help_of({"live"});
    // The bare group and an explicit request give the same page, although their error kinds
    // differ: `help_display` for the first and `help_request` for the second.
    EXPECT_EQ(help, help_of({"help", "live"}));
    // The thirteen commands are followed by the automatic `help`, which makes fourteen names in
    // the list.
    EXPECT_EQ(
        listed_commands(help),
        (std::vector<std::string>{"start", "stop", "list", "commune", "pulse-wait", "list-psyches",
                                  "context-save", "psyche-download", "clear-psyche", "revive",
                                  "boot-spine", "signoff", "amend-signoff", "help"}));
    // Only the root offers the version option, so it must not appear on the page of a group.
    EXPECT_EQ(help.find("--version"), std::string::npos);
}

TEST(HelpListing, SubcommandPagesShowValueNamesDefaultsAndHelpTexts) {
    // Compares the complete page, so column widths and blank lines count as well. A longer option
    // name would move the description column of the whole options block. The timeout shows its
    // default twice, once inside its own help text and once in the brackets added after it, while
    // `MODE` has only the brackets.
    EXPECT_EQ(help_of({"poll", "--help"}),
              "Poll for incoming messages\n"
              "\n"
              "Usage: mirrel poll [OPTIONS] <ID> [MODE]\n"
              "\n"
              "Arguments:\n"
              "  <ID>\n"
              "  [MODE]                                 [default: listen]\n"
              "\n"
              "Options:\n"
              "      --setup\n"
              "      --live\n"
              "      --psyche\n"
              "      --timeout <TIMEOUT>                TCP accept timeout in milliseconds "
              "(default: 500) [default: 500]\n"
              "      --session-id <SESSION_ID>          Use this session ID instead of generating "
              "one (accepts Claude Code UUID)\n"
              "      --pulse-interval <PULSE_INTERVAL>  Pulse interval in seconds. Emit "
              "PULSE_TRIGGER and exit after this many seconds with no message\n"
              "  -h, --help                             Print help\n");
    EXPECT_NE(help_of({"help", "new-alarm"})
                  .find("Usage: mirrel new-alarm [OPTIONS] <SELF_ID> <TIME_SPEC> [MESSAGE]...\n"),
              std::string::npos);
    EXPECT_NE(
        help_of({"live", "signoff", "-h"})
            .find(
                "  -m, --message <MESSAGE>  Optional final commune message bundled with signoff\n"),
        std::string::npos);
    // The version is written out here, so a new version number needs this line changed too.
    EXPECT_EQ(help_of({"-V"}), "mirrel 1.9.1\n");
    // Hidden commands have help pages of their own all the same.
    EXPECT_TRUE(
        help_of({"hook-idle", "--help"})
            .starts_with("Hidden: Notification|idle_prompt hook handler (reads stdin JSON)\n"));
}

// Checks the declarations themselves without parsing anything: hidden commands carry a marker in
// their description, and value names, long options and groups follow from the argument ids. A new
// command or argument is covered without a row of its own, but the two totals have to be raised.
TEST(Declarations, FollowTheNamingConventions) {
    const mirrel::CliCommand cli = mirrel::build_cli_command();
    const argparse::Command& root = cli.root();
    // These two checks also protect the fixed indexes used in this test, `groups[0]` just below
    // and `subcommands[15]` at the end.
    ASSERT_EQ(root.subcommands.size(), 28u);
    ASSERT_EQ(root.groups.size(), 1u);
    EXPECT_EQ(root.groups[0].id, "Cli");
    EXPECT_TRUE(root.groups[0].members.empty());
    // Holds pointers into the command tree, so `cli` must stay alive and its lists unchanged for
    // as long as they are used.
    std::vector<const argparse::Command*> commands;
    for (const auto& sub : root.subcommands) {
        commands.push_back(&sub);
        // Goes down one level only, which is enough while no live command has subcommands of its
        // own.
        for (const auto& live : sub.subcommands) commands.push_back(&live);
    }
    // 28 root commands and the 13 under `live`. The automatic `help` entries are not declared and
    // so are not counted.
    EXPECT_EQ(commands.size(), 41u);
    for (const argparse::Command* command : commands) {
        SCOPED_TRACE(std::string(command->name));
        // Works in both directions: a hidden command must start its description with one of the
        // two markers, and a visible one must not.
        EXPECT_EQ(command->hidden, command->about.starts_with("Hidden: ") ||
                                       command->about.starts_with("Deprecated: "));
        for (const argparse::Arg& arg : command->args) {
            std::string upper(arg.id);
            // The lambda takes `unsigned char` because `std::toupper` is undefined for negative
            // values, which a plain `char` can hold.
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            // The id `session_id` must be shown as `SESSION_ID` in usage lines.
            EXPECT_EQ(arg.value_name, upper);
            // Positional arguments have no long name and are passed over. For options the id
            // `message_file` must give `message-file`.
            if (!arg.long_name.empty()) {
                std::string hyphened(arg.id);
                std::replace(hyphened.begin(), hyphened.end(), '_', '-');
                EXPECT_EQ(arg.long_name, hyphened);
            }
        }
        // A command with fields declares one group listing them in order.
        if (command->args.empty() && command->name != "live") {
            EXPECT_TRUE(command->groups.empty());
        } else {
            // `live` comes here even when it has no arguments, because it must still declare one
            // group.
            ASSERT_EQ(command->groups.size(), 1u);
            // Has to stop the test on a mismatch, since the loop below indexes both lists with the
            // same counter.
            ASSERT_EQ(command->groups[0].members.size(), command->args.size());
            for (std::size_t i = 0; i < command->args.size(); ++i) {
                EXPECT_EQ(command->groups[0].members[i], command->args[i].id);
            }
        }
    }
    // The index counts from 0, so `live` must be the sixteenth declared subcommand. Putting a new
    // one in front of it means changing this number.
    const argparse::Command& live = root.subcommands[15];
    EXPECT_EQ(live.name, "live");
    EXPECT_EQ(live.groups[0].id, "Live");
    // These two settings belong to the behaviour seen in the tables above, where `live` without a
    // further word is refused and answers with its help page.
    EXPECT_TRUE(live.subcommand_required);
    EXPECT_TRUE(live.help_when_empty);
}

TEST(KnownSubcommands, ArePrimaryWordsOnly) {
    const mirrel::CliCommand cli = mirrel::build_cli_command();
    const argparse::Command& root = cli.root();
    // Takes the names from the grammar, so a subcommand that is declared there but unknown to
    // `is_known_subcommand` fails here.
    for (const auto& sub : root.subcommands)
        EXPECT_TRUE(mirrel::is_known_subcommand(sub.name)) << sub.name;
    // Covers both aliases, the automatic `help`, the empty word, a word known only below `live`
    // and a name in the wrong case.
    for (const char* word : {"deliver", "ask", "help", "", "start", "Setup"}) {
        EXPECT_FALSE(mirrel::is_known_subcommand(word)) << word;
    }
}

// Extraction's own safeguards, reached with matches made by hand.
struct Safeguard {
    // Set directly on the root matches, so the usual matching against the grammar does not take
    // place.
    std::string subcommand;
    std::vector<std::string> given;  // text ids given "x"; everything else absent
    // Only the text of the error. The test adds the prefix and the usage lines itself when it
    // checks the rendering.
    std::string message;
};

void PrintTo(const Safeguard& c, std::ostream* os) {
    *os << c.subcommand << " given " << testing::PrintToString(c.given);
}

class Extraction : public testing::TestWithParam<Safeguard> {};

// Extraction stops at the first field it cannot read, so the order of the fields shows in the
// message. `poll` given `id` and `mode` reports `setup`, the field after them. Optional fields are
// passed over: `send` given only `target` reports `deferred` and mentions neither `from` nor
// `reply_to`.
TEST_P(Extraction, ReportsTheFirstMissingFieldForTheRoot) {
    argparse::Matches sub;
    for (const std::string& id : GetParam().given) {
        sub.add_value(id, argparse::Value{std::string_view("x")},
                      argparse::ValueSource::command_line);
    }
    argparse::Matches root;
    // `sub` is moved into the root and must not be used after this.
    root.set_subcommand(GetParam().subcommand, std::move(sub));
    auto result = mirrel::cli_from_matches(root);
    ASSERT_TRUE(std::holds_alternative<mirrel::CommandParseError>(result));
    // Adds the root's command path and usage to an error that comes from extraction. The parser's
    // own refusals name the subcommand, such as `mirrel setup`, whereas these name just `mirrel`.
    const auto error = mirrel::attach_root_context(std::get<mirrel::CommandParseError>(result));
    EXPECT_EQ(error.message, GetParam().message);
    EXPECT_EQ(error.command_path, "mirrel");
    EXPECT_EQ(mirrel::render(error),
              "error: " + GetParam().message +
                  "\n\nUsage: mirrel [COMMAND]\n\nFor more information, try '--help'.\n");
}

// Flags such as `online`, `all` and `fix` are reported as missing when the matches hold nothing
// for them. They are not read as false, so whoever builds matches has to store a value for each
// flag. The last row has no field at all and checks that `live` asks for its subcommand.
INSTANTIATE_TEST_SUITE_P(
    MissingValues, Extraction,
    testing::Values(
        Safeguard{"setup", {}, "the following required argument was not provided: id"},
        Safeguard{"setup", {"id"}, "the following required argument was not provided: mode"},
        Safeguard{
            "poll", {"id", "mode"}, "the following required argument was not provided: setup"},
        Safeguard{"send", {"target"}, "the following required argument was not provided: deferred"},
        Safeguard{"ring", {}, "the following required argument was not provided: target"},
        Safeguard{"list", {}, "the following required argument was not provided: online"},
        Safeguard{"stop", {}, "the following required argument was not provided: all"},
        Safeguard{"reply", {}, "the following required argument was not provided: sender"},
        Safeguard{"signoff", {}, "the following required argument was not provided: id"},
        Safeguard{"stash", {}, "the following required argument was not provided: id"},
        Safeguard{"new-alarm",
                  {"self_id"},
                  "the following required argument was not provided: time_spec"},
        Safeguard{"doctor", {}, "the following required argument was not provided: fix"},
        Safeguard{"_psyche-wrapper",
                  {"self_id"},
                  "the following required argument was not provided: period"},
        Safeguard{"_spine-wrapper",
                  {"spine_id"},
                  "the following required argument was not provided: touch_id"},
        Safeguard{
            "_touch-wrapper", {}, "the following required argument was not provided: spine_id"},
        Safeguard{"_echo-commune",
                  {"session_uuid", "self_id"},
                  "the following required argument was not provided: psyche_id"},
        Safeguard{"live", {}, "a subcommand is required but one was not provided"}),
    case_names::ByPrintedParam{});

TEST(Extraction, LiveSafeguardsAndUnknownNames) {
    // Builds the matches one level lower than the test above, with the chosen live command set on
    // `live` itself, and calls the live extraction directly. `std::get` throws if extraction
    // succeeds, so only calls that must fail belong here.
    auto live_missing = [](std::string name, std::vector<std::string> given) {
        argparse::Matches sub;
        for (const auto& id : given)
            sub.add_value(id, argparse::Value{std::string_view("x")},
                          argparse::ValueSource::command_line);
        argparse::Matches live;
        live.set_subcommand(name, std::move(sub));
        auto result = mirrel::live_commands_from_matches(live);
        return std::get<mirrel::CommandParseError>(result);
    };
    EXPECT_EQ(live_missing("pulse-wait", {}).message,
              "the following required argument was not provided: seconds");
    EXPECT_EQ(live_missing("stop", {}).message,
              "the following required argument was not provided: all");
    EXPECT_EQ(live_missing("context-save", {}).message,
              "the following required argument was not provided: self_id");
    EXPECT_EQ(live_missing("boot-spine", {}).kind, ErrorKind::missing_required_argument);
    // The word is quoted in the message as given, and the kind is the one the parser uses for an
    // unknown subcommand.
    EXPECT_EQ(live_missing("nope", {}).message, "the subcommand 'nope' wasn't recognized");
    EXPECT_EQ(live_missing("nope", {}).kind, ErrorKind::invalid_subcommand);
    // A value of the wrong type counts as missing: declaration and reading must agree.
    EXPECT_EQ(live_missing("pulse-wait", {"seconds"}).message,
              "the following required argument was not provided: seconds");

    argparse::Matches empty;
    // Matches without a subcommand are an error at this level, with the same text that `live`
    // gives when its own subcommand is absent.
    auto none = mirrel::commands_from_matches(empty);
    EXPECT_EQ(std::get<mirrel::CommandParseError>(none).message,
              "a subcommand is required but one was not provided");
    argparse::Matches unknown;
    unknown.set_subcommand("help", {});
    // The root's extraction only dispatches known names; anything else is a Cli without a command.
    EXPECT_EQ(std::get<mirrel::Cli>(mirrel::cli_from_matches(unknown)).command, std::nullopt);
    // The same matches that gave a `Cli` without a command are refused here, because this function
    // must return a command and has no empty result to fall back on.
    auto direct = mirrel::commands_from_matches(unknown);
    EXPECT_EQ(std::get<mirrel::CommandParseError>(direct).message,
              "the subcommand 'help' wasn't recognized");
}

TEST(Extraction, TakesWhatItReads) {
    const std::vector<std::string_view> args{"mirrel", "live", "start", "w", "--period", "5"};
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    auto matched = argparse::match(grammar.root(), args);
    // A reference to the matches inside the variant and not a copy, so that the check at the end
    // sees what extraction did to them.
    auto& matches = std::get<argparse::Matches>(matched);
    auto cli = mirrel::cli_from_matches(matches);
    // Prints the whole `Cli` this time, so the command appears inside `Some(...)`, unlike in the
    // tables above.
    EXPECT_EQ(mirrel::debug_repr(std::get<mirrel::Cli>(cli)),
              R"(Cli { command: Some(Live { command: Start { id: "w", period: Some(5) } }) })");
    // Extraction has taken the subcommand out, so one set of matches serves for one extraction. A
    // caller who still needs the name must read it first.
    EXPECT_EQ(matches.subcommand_name(), std::nullopt);
}

TEST(ParseEntry, IsDeterministicAndSafeOnManyThreads) {
    // A mixture of two records, an unknown subcommand and two help pages, so that both the success
    // and the error path run in parallel.
    const std::vector<std::vector<std::string>> vectors{{"send", "t", "f"},
                                                        {"live", "context-save", "s", "a", "b"},
                                                        {"foobar"},
                                                        {},
                                                        {"help", "live"}};
    std::vector<std::string> expected;
    // Computed before any thread starts. From then on the threads only read `vectors` and
    // `expected`, which needs no lock.
    for (const auto& v : vectors) expected.push_back(outcome(v));
    EXPECT_EQ(outcome(vectors[0]), expected[0]);
    std::vector<std::thread> threads;
    // One counter for each of the 8 threads. Every thread writes only its own element, and the
    // main thread reads them after joining.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays valid because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Adding the thread number makes the threads start at different vectors, so
                // different inputs are parsed at the same moment. Thread 3 begins at index 3 and
                // goes on with 4, 0 and 1.
                const std::size_t k = static_cast<std::size_t>(i + t) % vectors.size();
                // Differences are counted here and checked once at the end, not reported from
                // inside the threads.
                if (outcome(vectors[k]) != expected[k]) ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // Must come before the counters are read. It is also needed because destroying a `std::thread`
    // that was not joined ends the program.
    for (auto& thread : threads) thread.join();
    // Comparing the whole vector shows which threads saw differences and how many.
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// The messages a person reads for the mirrel words: the word quoted as typed, no tip that points
// nowhere.
struct Shown {
    // The words after the program name, as in the other tables.
    std::vector<std::string> words;
    // The full text of the error, including the prefix that `outcome` adds, the usage line and the
    // closing hint.
    std::string rendering;
};

void PrintTo(const Shown& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class ErrorMessages : public testing::TestWithParam<Shown> {};

TEST_P(ErrorMessages, QuoteTheWordAndOfferOnlyAcceptedNames) {
    EXPECT_EQ(outcome(GetParam().words), GetParam().rendering);
}

INSTANTIATE_TEST_SUITE_P(
    Mirrel, ErrorMessages,
    testing::Values(Shown{{"--", "setup", "x"},
                          "error: error: unrecognized subcommand 'setup'\n\nUsage: mirrel "
                          "[COMMAND]\n\nFor more information, try '--help'.\n"},
                    Shown{{"help", "help", "setup"},
                          "error: error: unrecognized subcommand 'help'\n\nUsage: mirrel "
                          "[COMMAND]\n\nFor more information, try '--help'.\n"},
                    Shown{{"help", "setup", "hel"},
                          "error: error: unrecognized subcommand 'hel'\n\nUsage: mirrel setup <ID> "
                          "[MODE]\n\nFor more information, try '--help'.\n"},
                    Shown{{"setup", "-\xc3\xa9"},
                          "error: error: unexpected argument '-\xc3\xa9' found\n\nUsage: mirrel "
                          "setup <ID> [MODE]\n\nFor more information, try '--help'.\n"},
                    Shown{{"stup\n\x1b[31m"},
                          "error: error: unrecognized subcommand 'stup\\n\\u{1b}[31m'\n\nUsage: "
                          "mirrel [COMMAND]\n\nFor more information, try '--help'.\n"}),
    case_names::ByPrintedParam{});

// With only the program name the error carries the whole root help page, a text of many lines,
// which makes it a good test for the form that must fit on one.
TEST(Rendering, ErrorsRenderOnOneLineWithTheirKindFirst) {
    const std::vector<std::string> args{"mirrel"};
    auto result = mirrel::parse_from_args(args);
    const std::string line = mirrel::debug_repr(std::get<mirrel::CommandParseError>(result));
    EXPECT_TRUE(
        line.starts_with("CommandParseError { kind: HelpDisplay, message: \"Carrier mirrel"))
        << line;
    // Holds only if the line breaks of the page are escaped in the printed message.
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
