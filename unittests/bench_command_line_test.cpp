// The benchmark suites' own command line, `PROGRAM N [runner options]`: a count that is not one
// is refused with one line and status 2, and the count handed down to isolated children never
// comes from an unrelated environment.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace {

using child_process::Result;
using child_process::run_program;

// Runs the two benchmark suite programs and compares their exit status, output and error text with
// exact expectations. Both tests loop over the two suites, so a change of wording in either
// program shows here. The first test hands over counts that must be refused, the second a good
// count of 3 under several environment settings.
struct Suite {
    std::string path;
    std::string most;
};

// The limit is kept as text because it is pasted into the expected messages, and it has to equal
// the limit the suite itself prints.
const Suite suites[] = {{STATIC_SUITE_PATH, "10000"}, {SYNTHETIC_SUITE_PATH, "10000000"}};

TEST(BenchCommandLine, AnythingButACountIsRefusedWithOneLineAndStatusTwo) {
    // The last two rows sit on either side of the 64-bit limit. 18446744073709551616 fails as a
    // number, while 18446744073709551615 parses and is then refused for exceeding the suite's
    // limit.
    const struct {
        std::vector<std::string> args;
        std::string problem;  // with {most} for the suite's largest count
    } cases[] = {
        {{}, "no test count"},
        {{"abc"}, "the test count `abc` is not a number (invalid digit found in string)"},
        {{"3x"}, "the test count `3x` is not a number (invalid digit found in string)"},
        {{"-1"}, "the test count `-1` is not a number (invalid digit found in string)"},
        {{""}, "the test count `` is not a number (cannot parse integer from empty string)"},
        {{"\x1b[2J"},
         "the test count `\\u{1b}[2J` is not a number (invalid digit found in string)"},
        {{"18446744073709551616"},
         "the test count `18446744073709551616` is not a number (number too large to fit in target "
         "type)"},
        {{"18446744073709551615"}, "the test count 18446744073709551615 is more than {most}"},
    };
    for (const Suite& suite : suites) {
        for (const auto& c : cases) {
            SCOPED_TRACE(suite.path + " " + (c.args.empty() ? "(none)" : c.args.front()));
            const Result result = run_program(suite.path, c.args);
            std::string problem = c.problem;
            // Rows without the placeholder stay as they are. 6 is the length of `{most}`, so for
            // the first suite the text ends in `more than 10000`.
            if (const auto at = problem.find("{most}"); at != std::string::npos) {
                problem.replace(at, 6, suite.most);
            }
            EXPECT_EQ(result.exit_status, 2);
            EXPECT_EQ(result.err, suite.path + ": " + problem + "; usage: " + suite.path +
                                      " N [runner options], N from 0 to " + suite.most + "\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST(BenchCommandLine, TheCountComesFromTheCommandLineWhateverTheEnvironmentHolds) {
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"SYNTHETIC_TESTS=5"},
        {"SYNTHETIC_TESTS=5:1"},
        // Each test in a child process: the children run with the parent's count.
        {"MIRREL_TEST_ISOLATE=1"},
        {"MIRREL_TEST_ISOLATE=1", "SYNTHETIC_TESTS=5"},
    };
    for (const Suite& suite : suites) {
        for (const auto& env : environments) {
            SCOPED_TRACE(suite.path + " " + (env.empty() ? "" : env.back()));
            // 3 is within both limits and differs from the 5 in the environment, so a count taken
            // from there would be announced as 5 tests.
            const Result result = run_program(suite.path, {"3", "--test-threads", "2"}, env);
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_NE(result.out.find("\nrunning 3 tests\n"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; "
                                      "0 filtered out;"),
                      std::string::npos)
                << result.out;
        }
    }
}

}  // namespace
