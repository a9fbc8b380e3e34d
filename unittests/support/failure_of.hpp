#pragma once

// The message of a check that failed in-process, as the runner would report it.

#include <optional>
#include <string>

#include "mirrel/runner/test.hpp"

// The message of the failed check, or nothing when it passed.
template <class Check>
std::optional<std::string> failure_of(Check check) {
    try {
        check();
    } catch (const runner::CheckFailure& failure) {
        return failure.message;
    }
    return std::nullopt;
}
