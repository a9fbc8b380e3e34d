/*
 * Captures the calling thread's stack with backtrace, up to max_frames return addresses.
 */
#include "runner/stack_trace.hpp"

#include <execinfo.h>

namespace runner {

StackTrace StackTrace::capture() noexcept {
    StackTrace trace;
    trace.size = ::backtrace(trace.frames.data(), max_frames);
    return trace;
}

}  // namespace runner
