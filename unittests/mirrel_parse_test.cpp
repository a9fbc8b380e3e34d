// The explainer as a person uses it: what goes to which stream, and the exit status.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/child_process.hpp"

namespace {

struct Use {
    std::vector<std::string> words;
    int status;
    std::string out;        // how standard output begins
    std::string err_start;  // how standard error begins
};

// Failure messages and case names show the words, not the bytes of the record.
void PrintTo(const Use& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class MirrelParse : public testing::TestWithParam<Use> {};

TEST_P(MirrelParse, PrintsToTheRightStreamWithTheRightStatus) {
    std::vector<std::string> args{MIRREL_PARSE_PATH};
    args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
    const child_process::Result result =
        child_process::run({.args = args, .env = {}, .stdout_path = {}});
    EXPECT_EQ(result.exit_status, GetParam().status);
    EXPECT_EQ(result.out.substr(0, GetParam().out.size()), GetParam().out);
    if (GetParam().out.empty()) {
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err.substr(0, GetParam().err_start.size()), GetParam().err_start);
    if (GetParam().err_start.empty()) {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MirrelParse,
    testing::Values(
        Use{{"send", "t", "--deferred"},
            0,
            "Send { target: \"t\", from: None, reply_to: None, deferred: true }\n",
            ""},
        Use{{"live", "list"}, 0, "Live { command: List }\n", ""},
        Use{{"-V"}, 0, "mirrel 1.9.1\n", ""},
        Use{{"help", "live"}, 0, "Live agent subcommands\n\nUsage: mirrel live <COMMAND>\n", ""},
        // Nothing given: the help, but as an error.
        Use{{}, 2, "", "Carrier mirrel messaging for Claude Code\n\nUsage: mirrel [COMMAND]\n"},
        Use{{"stup"},
            2,
            "",
            "error: unrecognized subcommand 'stup'\n\n  tip: a similar subcommand exists: "
            "'setup'\n"},
        Use{{"setup"},
            2,
            "",
            "error: the following required arguments were not provided:\n  <ID>\n\nUsage: mirrel "
            "setup <ID> [MODE]\n"},
        Use{{"setup", "-\xc3\xa9"}, 2, "", "error: unexpected argument '-\xc3\xa9' found\n"}),
    case_names::ByPrintedParam{});

// The variables that ask for something other than a parse: completion before the manual page,
// an empty value the same as none.
struct Asked {
    std::vector<std::string> env;
    std::vector<std::string> words;
    int status;
    std::string out;        // how standard output begins
    std::string err_start;  // how standard error begins
};

void PrintTo(const Asked& c, std::ostream* os) {
    *os << testing::PrintToString(c.env) << ' ' << testing::PrintToString(c.words);
}

class MirrelParseVariables : public testing::TestWithParam<Asked> {};

TEST_P(MirrelParseVariables, AnswerWhatTheyAskFor) {
    std::vector<std::string> args{MIRREL_PARSE_PATH};
    args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
    const child_process::Result result =
        child_process::run({.args = args, .env = GetParam().env, .stdout_path = {}});
    EXPECT_EQ(result.exit_status, GetParam().status);
    EXPECT_EQ(result.out.substr(0, GetParam().out.size()), GetParam().out);
    EXPECT_EQ(result.err.substr(0, GetParam().err_start.size()), GetParam().err_start);
    if (GetParam().err_start.empty()) {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, MirrelParseVariables,
    testing::Values(
        Asked{{"MIRREL_MANPAGE=1"}, {}, 0, ".TH \"MIRREL\" 1 \"\" \"mirrel 1.9.1\"", ""},
        Asked{{"MIRREL_MANPAGE=1"},
              {"list"},
              2,
              "",
              "error: MIRREL_MANPAGE is set, which prints the manual page and takes no word\n"},
        Asked{{"MIRREL_MANPAGE="}, {"list"}, 0, "List { online: false }\n", ""},
        Asked{{"MIRREL_MANPAGE=1", "MIRREL_COMPLETE=bash"}, {}, 0, "# bash completion", ""},
        Asked{{"MIRREL_MANPAGE=1", "MIRREL_COMPLETE=fish"}, {"li"}, 0, "w\tlist\t", ""}),
    case_names::ByPrintedParam{});

// Output that cannot be written is a failure the explainer reports, never a success and never a
// death by signal: one line on standard error, exit status 1.
struct Unwritable {
    std::vector<std::string> words;
    bool closed_pipe;  // else standard output is a full device
    std::string err;
};

void PrintTo(const Unwritable& c, std::ostream* os) {
    *os << testing::PrintToString(c.words);
}

class FailedWrites : public testing::TestWithParam<Unwritable> {};

TEST_P(FailedWrites, ExitNonZeroWithOneLineOnStandardError) {
    std::vector<std::string> args{MIRREL_PARSE_PATH};
    args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
    child_process::Spawn spawn{.args = args, .env = {}, .stdout_path = "/dev/full"};
    int pipe_ends[2] = {-1, -1};
    if (GetParam().closed_pipe) {
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);  // the reader is gone before anything is written
        spawn.stdout_fd = pipe_ends[1];
    }
    const child_process::Result result = child_process::run(spawn);
    if (GetParam().closed_pipe) close(pipe_ends[1]);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedWrites,
    testing::Values(
        Unwritable{
            {"--help"}, false, "error: cannot write to standard output: No space left on device\n"},
        Unwritable{
            {"-V"}, false, "error: cannot write to standard output: No space left on device\n"},
        Unwritable{{"send", "t"},
                   false,
                   "error: cannot write to standard output: No space left on device\n"},
        Unwritable{{"--help"}, true, "error: cannot write to standard output: Broken pipe\n"},
        Unwritable{
            {"live", "list"}, true, "error: cannot write to standard output: Broken pipe\n"}),
    case_names::ByPrintedParam{});

}  // namespace
