#pragma once

// The stack-trace seam: StackTrace::capture (of the public header) and the formatting of a trace,
// both defined per platform.

#include <string>

#include "mirrel/runner/stack_trace.hpp"

namespace runner {

// One line per frame, with readable function names where the program's symbols give them and
// the module and address otherwise.
std::string format_stack_trace(const StackTrace& trace);

}  // namespace runner
