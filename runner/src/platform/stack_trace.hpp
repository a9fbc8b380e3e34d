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

// Whether a frame, by its readable name, is the runner's own (a check, its verdict, `fail`). A
// template's name carries its return type first ("void runner::check_eq<int, int>(...)"): the
// function's own name follows the last blank outside angle brackets before its parameters.
inline bool is_runner_frame(std::string_view readable_name) {
    int depth = 0;
    std::size_t name_start = 0;
    for (std::size_t i = 0; i < readable_name.size(); ++i) {
        const char c = readable_name[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        if (depth > 0) continue;
        if (c == '(') break;
        if (c == ' ') name_start = i + 1;
    }
    return readable_name.substr(name_start).starts_with("runner::");
}

}  // namespace runner
