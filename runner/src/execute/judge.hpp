#pragma once

// A test's result from what running it left: its expected-failure marking applied.

#include "execute/events.hpp"
#include "invoke/invocation.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

TestResult judge(const TestDescriptor& test, Invocation invocation);

}  // namespace runner
