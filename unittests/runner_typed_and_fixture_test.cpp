// Typed tests and fixture tests from outside: the names a fixture program lists, which type's
// test fails, and what a fixture's set-up, body and tear-down report, in threads and in children.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace {

using child_process::Result;
using child_process::run_program;

TEST(TypedTests, EachTypeIsATestNamedForIt) {
    const Result listed = run_program(FIXTURE_PATH, {"--list", "makes_a_value"});
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "makes_a_value/int: test\n"
              "makes_a_value/long_long: test\n"
              "makes_a_value/std::string: test\n"
              "makes_a_value/std::pair<int,std::string>: test\n"
              "makes_a_value/std::tuple<char,bool>: test\n"
              "makes_a_value/std::vector<int>: test\n"
              "makes_a_value/6: test\n"
              "\n7 tests, 0 benchmarks\n");
}

TEST(TypedTests, OnlyTheTypeThatFailsFailsAndAnExactNameRunsOneType) {
    const Result all = run_program(FIXTURE_PATH, {"--test-threads", "1", "fits_in_four_bytes"});
    EXPECT_EQ(all.exit_status, 101);
    EXPECT_NE(all.out.find("test fits_in_four_bytes/char ... ok\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("test fits_in_four_bytes/int ... ok\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("test fits_in_four_bytes/long_long ... FAILED\n"), std::string::npos)
        << all.out;

    const Result one = run_program(FIXTURE_PATH, {"--exact", "fits_in_four_bytes/int"});
    EXPECT_EQ(one.exit_status, 0) << one.out;
    EXPECT_NE(one.out.find("1 passed; 0 failed;"), std::string::npos) << one.out;
}

// What a failing test's section of the report says, after its "---- NAME stdout ----" heading
// and the blank line below it, up to the next blank line.
std::string section_of(const std::string& report, const std::string& test) {
    const std::string heading = "---- " + test + " stdout ----\n\n";
    const std::size_t start = report.find(heading);
    if (start == std::string::npos) return {};
    const std::size_t body = start + heading.size();
    return report.substr(body, report.find("\n\n", body) - body);
}

TEST(FixtureTests, SetUpBodyAndTearDownRunInOrderAndEachCanFail) {
    for (const char* isolate : {"0", "1"}) {
        SCOPED_TRACE(std::string("MIRREL_TEST_ISOLATE=") + isolate);
        const Result run =
            run_program(FIXTURE_PATH,
                        {"--show-output", "--exact", "sees_its_fixture",
                         "fails_between_set_up_and_tear_down", "never_runs_its_body",
                         "leaves_nothing_open", "leaves_one_open", "fails_and_leaves_two_open"},
                        {std::string("MIRREL_TEST_ISOLATE=") + isolate});
        EXPECT_EQ(run.exit_status, 101);
        EXPECT_NE(run.out.find("test result: FAILED. 3 passed; 3 failed;"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("set-up\nbody sees 3\ntear-down\n"), std::string::npos) << run.out;
        // Expected to fail: it did, and the tear-down still ran.
        EXPECT_NE(run.out.find("set-up\nbody\ntear-down\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("the body ran"), std::string::npos) << run.out;
        EXPECT_NE(section_of(run.out, "never_runs_its_body").find("left: false\n right: true"),
                  std::string::npos)
            << run.out;
        // A check in the tear-down fails the test after the expectation before it.
        const std::string one_open = section_of(run.out, "leaves_one_open");
        EXPECT_NE(one_open.find("2 checks failed"), std::string::npos) << run.out;
        // The body's failure first, then the tear-down's expectation and check.
        const std::string two_open = section_of(run.out, "fails_and_leaves_two_open");
        EXPECT_NE(two_open.find("3 checks failed"), std::string::npos) << run.out;
        const std::size_t body = two_open.find("left: 2\n right: 5");
        EXPECT_NE(body, std::string::npos) << run.out;
        EXPECT_NE(two_open.find("left: 2\n right: 0", body), std::string::npos) << run.out;
    }
}

}  // namespace
