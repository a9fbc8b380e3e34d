/*
 * Runs one test function and turns what happened into a result, in two steps. invoke_test times
 * the call and, when capture is on, holds a capture scope around it, while call_function converts
 * returned failures and exceptions into a message in the Invocation. judge then weighs that record
 * against the test's expected-failure marking. A raised failure is reported on standard error at
 * once, whereas a returned one travels on as the result's message.
 */
#include "test_invocation.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

namespace runner {
namespace {

// Works only inside a catch handler, where an exception is current. The type is null for an
// exception that did not come from C++, and the mangled name serves when demangling fails.
std::string type_name_of_current_exception() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown type";
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : type->name();
}

void write_failure_report(InvocationContext& context, const TestDescriptor& test,
                          const std::optional<SourceLocation>& location, const std::string& message,
                          const StackTrace* trace) {
    // This runs inside call_function, so with capture on the report is written while the capture
    // scope is still open.
    std::cerr << context.failures.report(test.name, current_os_thread_id(), location, message,
                                         trace)
              << std::flush;
}

void call_function(const TestDescriptor& test, InvocationContext& context, Invocation& result) {
    try {
        if (test.function == nullptr) {
            result.failure = "the test has no function to run";
            // Marked as returned because no report is written on this path; judge then passes the
            // message on for an ordinary test.
            result.returned_failure = true;
            return;
        }
        TestOutcome outcome = test.function();
        if (!outcome.ok()) {
            result.failure = std::move(outcome.failure);
            result.returned_failure = true;
        }
    } catch (const CheckFailure& failure) {
        // A failed check carries its own location and stack trace; the handlers below have neither
        // to give.
        write_failure_report(context, test, failure.location, failure.message, &failure.trace);
        result.failure = failure.message;
    } catch (const std::exception& error) {
        const std::string message = "the test threw an exception of type " +
                                    type_name_of_current_exception() + ": " + error.what();
        write_failure_report(context, test, std::nullopt, message, nullptr);
        result.failure = message;
    } catch (...) {
        const std::string message =
            "the test threw an exception of type " + type_name_of_current_exception();
        write_failure_report(context, test, std::nullopt, message, nullptr);
        result.failure = message;
    }
}

}  // namespace

Invocation invoke_test(const TestDescriptor& test, InvocationContext& context) {
    Invocation result;
    const auto start = std::chrono::steady_clock::now();
    if (context.capture != nullptr) {
        // The scope covers just this block, so it has ended before the elapsed time is taken and
        // its teardown is included in that time.
        OutputCapture::Scope scope(*context.capture, result.output);
        call_function(test, context, result);
    } else {
        call_function(test, context, result);
    }
    result.elapsed = std::chrono::steady_clock::now() - start;
    return result;
}

TestResult judge(const TestDescriptor& test, Invocation invocation) {
    TestResult result;
    result.test = &test;
    result.exec_time = invocation.elapsed;
    // Shared read-only from here on: every report that shows it reads this one copy.
    if (!invocation.output.empty()) {
        result.output = std::make_shared<const CapturedOutput>(std::move(invocation.output));
    }
    const bool failed = invocation.failure.has_value();
    switch (test.should_fail.kind) {
        case ShouldFail::Kind::no:
            result.kind = failed ? ResultKind::failed : ResultKind::ok;
            // A raised failure gets no message here, as its report has already been written and a
            // note would repeat it.
            if (failed && invocation.returned_failure)
                result.message = std::move(invocation.failure);
            break;
        case ShouldFail::Kind::yes:
            // The outcome is inverted: any failure passes, whether returned or raised, and
            // whatever its message says.
            result.kind = failed ? ResultKind::ok : ResultKind::failed;
            if (!failed) result.message = "test did not panic as expected";
            break;
        case ShouldFail::Kind::yes_with_message: {
            // The expected text may stand anywhere in the message, with case respected: "out of
            // range" accepts "index 7 out of range". An empty expected text accepts every failure.
            const std::string_view expected = test.should_fail.expected_message;
            if (!failed) {
                result.kind = ResultKind::failed;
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
