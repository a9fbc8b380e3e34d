// Decomposed checks and matchers as a user sees their failures: the matchers fixture run as a
// process in threads and in child processes, its reports read in each format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/failure_texts.hpp"

namespace {

using child_process::Result;
using child_process::run_program;

const char* const decomposed_check = R"(panicked at unittests/fixtures/matchers_fixture.cpp:12:COL:
assertion failed: sizes.size() == 3
  left: 2
  right: 3
)";

// Three of five expectations fail: the report counts them and gives each its place.
const char* const three_expectations =
    R"(panicked at unittests/fixtures/matchers_fixture.cpp:19:COL:
3 checks failed
--- 1 of 3 at unittests/fixtures/matchers_fixture.cpp:19:COL:
assertion failed: names.front() != "ann"
  left: "ann"
  right: "ann"
--- 2 of 3 at unittests/fixtures/matchers_fixture.cpp:20:COL:
`names` did not match
  expected: a range whose elements are ["ann", a text starting with "b"]
    actual: ["ann", "cid"]
   because: element 1 is "cid"
--- 3 of 3 at unittests/fixtures/matchers_fixture.cpp:21:COL:
the value did not match
  expected: a range whose every element is a pair whose first is not "" and whose second is > 0
    actual: {"apples": 3, "pears": 0}
   because: element 1 is ("pears", 0), its second is 0
)";

const char* const matcher_check = R"(panicked at unittests/fixtures/matchers_fixture.cpp:28:COL:
`reply` did not match
  expected: a text matching the regular expression "HTTP/1\\.1 2\\d\\d .*"
    actual: "HTTP/1.1 404 Not Found"
)";

const char* const text_difference = R"(panicked at unittests/fixtures/matchers_fixture.cpp:34:COL:
assertion failed: receipt == "bread 2.10\napples 4.00\nmilk 0.95\n"
  left: "bread 2.10\napples 3.00\nmilk 0.95\n"
  right: "bread 2.10\napples 4.00\nmilk 0.95\n"
 diff (- left, + right):
@@ -1,3 +1,3 @@
  bread 2.10
- apples 3.00
+ apples 4.00
  milk 0.95
)";

// Statements that must throw or must not: each failure names the statement and the exception.
const char* const statement_checks =
    R"(panicked at unittests/fixtures/matchers_fixture.cpp:53:COL:
4 checks failed
--- 1 of 4 at unittests/fixtures/matchers_fixture.cpp:53:COL:
expected `parse_count("")` to throw an exception of type std::out_of_range, it threw an exception of type std::invalid_argument: empty count
--- 2 of 4 at unittests/fixtures/matchers_fixture.cpp:54:COL:
`parse_count("")` threw an exception whose message does not match
   message: "empty count"
  expected: a text containing "negative"
--- 3 of 4 at unittests/fixtures/matchers_fixture.cpp:55:COL:
expected `parse_count("")` not to throw, it threw an exception of type std::invalid_argument: empty count
--- 4 of 4 at unittests/fixtures/matchers_fixture.cpp:56:COL:
expected `parse_count("12")` to throw an exception, it returned
)";

TEST(RunnerMatchersReports, ShowWhatWasComparedInEveryFormatAndMode) {
    failure_texts::in_every_format_and_mode(
        PYTHON3_PATH, MATCHERS_FIXTURE_PATH, [](const Result& result, const std::string& texts) {
            EXPECT_EQ(result.exit_status, 101) << result.err;
            for (const char* expected : {decomposed_check, three_expectations, matcher_check,
                                         text_difference, statement_checks}) {
                EXPECT_NE(texts.find(expected), std::string::npos) << "no\n"
                                                                   << expected << "in\n"
                                                                   << texts;
            }
            // Those five and no more: the checks after a failed one are not reached, and the
            // passing test fails nothing.
            EXPECT_EQ(failure_texts::reports_in(texts), 5) << texts;
            EXPECT_EQ(texts.find("never reached"), std::string::npos) << texts;
        });
}

}  // namespace
