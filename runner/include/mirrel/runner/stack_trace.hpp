#pragma once

#include <array>

namespace runner {

// The return addresses of the calling stack, taken where a check fails so that a failure report
// can show how the test got there. Symbol names are looked up only when a report asks for them.
struct StackTrace {
    static constexpr int max_frames = 64;
    std::array<void*, max_frames> frames{};
    int size = 0;

    // The stack of the caller, starting at the function that calls capture(); empty where the
    // platform cannot walk the stack.
    static StackTrace capture() noexcept;
};

}  // namespace runner
