/*
 * Turns what one run of a test left behind into the verdict that reports show. A crash settles the
 * matter first; otherwise the presence of a failure is weighed against the test's marking.
 */
#include "execute/judge.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace runner {

TestResult judge(const TestDescriptor& test, Invocation invocation) {
    TestResult result;
    // Only the address is kept, so the descriptor must outlive the result.
    result.test = &test;
    result.exec_time = invocation.elapsed;
    // Shared read-only from here on: every report that shows it reads this one copy.
    if (!invocation.output.empty()) {
        result.output = std::make_shared<const TestOutput>(std::move(invocation.output));
    }
    // Checked before the marking: a crashed test that also carries a failure would otherwise count
    // as ok under `Kind::yes`.
    if (invocation.crash) {
        result.kind = ResultKind::failed;
        result.message = std::move(invocation.crash);
        result.cause =
            invocation.ended_by_runner ? FailureCause::ended_by_runner : FailureCause::crash;
        return result;
    }
    const bool failed = invocation.failure.has_value();
    switch (test.should_fail.kind) {
        case ShouldFail::Kind::no:
            result.kind = failed ? ResultKind::failed : ResultKind::ok;
            // A returned failure becomes the result's message; a raised one is kept apart in
            // `raised_failure`.
            if (failed && invocation.returned_failure) {
                result.message = std::move(invocation.failure);
            } else if (failed) {
                result.raised_failure = std::move(invocation.failure);
            }
            break;
        case ShouldFail::Kind::yes:
            // The expected failure's text is dropped here: an ok result carries no message.
            result.kind = failed ? ResultKind::ok : ResultKind::failed;
            if (!failed) result.message = "test did not panic as expected";
            break;
        case ShouldFail::Kind::yes_with_message: {
            const std::string_view expected = test.should_fail.expected_message;
            if (!failed) {
                result.kind = ResultKind::failed;
                // A plain, case-sensitive substring search: expecting "index" accepts "bad index
                // 7" but not "Index 7". An empty expected text accepts every failure.
                result.message = "test did not panic as expected";
            } else if (invocation.failure->find(expected) != std::string::npos) {
                result.kind = ResultKind::ok;
            } else {
                result.kind = ResultKind::failed;
                result.message =
                    "the failure message does not contain the expected text\n"
                    "      failure message: `" +
                    *invocation.failure + "`\n expected to contain: `" + std::string(expected) +
                    "`";
            }
            break;
        }
    }
    return result;
}

}  // namespace runner
