// The notes of live runner::context objects, added to a failure where it is raised.

#include <vector>

#include "mirrel/runner/context.hpp"
#include "mirrel/runner/test.hpp"

namespace runner::detail {

const ContextFrame*& innermost_context() noexcept {
    thread_local const ContextFrame* innermost = nullptr;
    return innermost;
}

void append_context(std::string& message) {
    std::vector<const ContextFrame*> frames;
    for (const ContextFrame* frame = innermost_context(); frame != nullptr; frame = frame->outer) {
        frames.push_back(frame);
    }
    // Outermost first, so the notes read from the loop down to the innermost detail.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        message += "\ncontext: ";
        (*frame)->render(**frame, message);
    }
}

}  // namespace runner::detail
