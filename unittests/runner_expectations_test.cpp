// Failed expectations as a user sees them: the expectations fixture run as a process in threads
// and in child processes, its reports read in each format (JSON and JUnit decoded by Python).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/failure_texts.hpp"
#include "support/report_checks.hpp"

namespace {

using child_process::Result;
using child_process::run_program;

const char* const three_failed = R"(panicked at unittests/fixtures/expectations_fixture.cpp:18:COL:
3 checks failed
--- 1 of 3 at unittests/fixtures/expectations_fixture.cpp:18:COL:
assertion `left == right` failed
  left: 3
 right: 4
--- 2 of 3 at unittests/fixtures/expectations_fixture.cpp:19:COL:
assertion failed: sizes.front() == 2
  left: 1
  right: 2
--- 3 of 3 at unittests/fixtures/expectations_fixture.cpp:20:COL:
assertion `left < right` failed
  left: 3
 right: 3
)";

// The check that stops the test keeps its place among the expectations: after those before it,
// before the one a destructor fails while the check unwinds.
const char* const then_a_check = R"(panicked at unittests/fixtures/expectations_fixture.cpp:25:COL:
2 checks failed
--- 1 of 2 at unittests/fixtures/expectations_fixture.cpp:25:COL:
assertion `left >= right` failed
  left: 1
 right: 2
--- 2 of 2 at unittests/fixtures/expectations_fixture.cpp:26:COL:
assertion `left == right` failed
  left: "left"
 right: "right"
)";
const char* const then_a_destructor =
    R"(panicked at unittests/fixtures/expectations_fixture.cpp:32:COL:
2 checks failed
--- 1 of 2 at unittests/fixtures/expectations_fixture.cpp:32:COL:
assertion `left != right` failed
  left: 1
 right: 1
--- 2 of 2 at unittests/fixtures/expectations_fixture.cpp:12:COL:
assertion `left == right` failed
  left: 1
 right: 0
)";
// A single failed expectation reads as a failed check does.
const char* const one_failed = R"(panicked at unittests/fixtures/expectations_fixture.cpp:36:COL:
assertion `|left - right| <= tolerance` failed
      left: 0.30000000000000004
     right: 0.4
difference: 0.09999999999999998
 tolerance: 1e-09
)";

// Each failure inside a row's note names the row, outermost note first, also from a helper.
const char* const noted_rows = R"(panicked at unittests/fixtures/expectations_fixture.cpp:57:COL:
2 checks failed
--- 1 of 2 at unittests/fixtures/expectations_fixture.cpp:57:COL:
assertion `left == right` failed
  left: 2
 right: 3
context: lengths
context: row 1: "bb"
--- 2 of 2 at unittests/fixtures/expectations_fixture.cpp:57:COL:
assertion `left == right` failed
  left: 0
 right: 1
context: lengths
context: row 3: ""
)";

TEST(RunnerExpectations, ReportedTogetherInOrderInEveryFormatAndMode) {
    failure_texts::in_every_format_and_mode(
        PYTHON3_PATH, EXPECTATIONS_FIXTURE_PATH,
        [](const Result& result, const std::string& texts) {
            EXPECT_EQ(result.exit_status, 101) << result.err;
            for (const char* expected :
                 {three_failed, then_a_check, then_a_destructor, one_failed, noted_rows}) {
                EXPECT_NE(texts.find(expected), std::string::npos) << "no\n"
                                                                   << expected << "in\n"
                                                                   << texts;
            }
            // Those five and no more: passing expectations fail nothing, and the expected
            // failure finds its text in its second expectation.
            EXPECT_EQ(failure_texts::reports_in(texts), 5) << texts;
        });
}

TEST(RunnerExpectations, ThePrettySummaryCountsEachTestOnce) {
    const Result result = run_program(EXPECTATIONS_FIXTURE_PATH, {"--test-threads", "2"});
    EXPECT_NE(result.out.find("test result: FAILED. 2 passed; 5 failed; 0 ignored"),
              std::string::npos)
        << result.out;
}

}  // namespace
