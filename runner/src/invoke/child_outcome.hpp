#pragma once

// What a test's child process tells the runner when the test has ended: how long it ran and how it
// failed, if it did. Written as one record on the report channel; a record cut short (the child
// died while writing) does not decode.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct ChildFailure {
    std::string message;
    // True when the test function returned the failure: there is no failure report to show.
    bool returned = false;
    // Where the failed check stands; absent for a stray exception or a returned failure.
    std::optional<std::string> file;
    unsigned line = 0;
    unsigned column = 0;
    long thread_id = 0;
    // The formatted stack trace, when the child was asked for backtraces.
    std::optional<std::string> trace;

    bool operator==(const ChildFailure&) const = default;
};

struct ChildOutcome {
    std::chrono::nanoseconds elapsed{0};
    std::optional<ChildFailure> failure;

    bool operator==(const ChildOutcome&) const = default;
};

std::string encode_child_outcome(const ChildOutcome& outcome);

// Empty unless `bytes` is one whole record.
std::optional<ChildOutcome> decode_child_outcome(std::string_view bytes);

}  // namespace runner
