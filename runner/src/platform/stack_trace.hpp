#pragma once

// The stack-trace seam: StackTrace::capture (of the public header) and the formatting of a trace,
// both defined per platform.

#include <string>
#include <string_view>

#include "mirrel/runner/stack_trace.hpp"

namespace runner {

// One line per frame, with readable function names where the program's symbols give them and
// the module and address otherwise. It starts at the frame that called into the runner (the
// test's, for a failed check): the runner's own frames above it say nothing to the reader.
std::string format_stack_trace(const StackTrace& trace);

// Whether a frame, by its readable name, is the runner's own (a check, its verdict, `fail`).
inline bool is_runner_frame(std::string_view readable_name) {
    return readable_name.starts_with("runner::");
}

}  // namespace runner
