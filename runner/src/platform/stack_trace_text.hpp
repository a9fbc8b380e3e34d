#pragma once

#include <string>

#include "mirrel/runner/stack_trace.hpp"

namespace runner {

// One line per frame, with readable function names where the program's symbols give them and
// the module and address otherwise.
std::string format_stack_trace(const StackTrace& trace);

}  // namespace runner
