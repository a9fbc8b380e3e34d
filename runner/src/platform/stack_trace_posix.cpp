/*
 * Captures raw return addresses first and turns them into text only on request. The capture fills
 * a fixed array inside the trace, while formatting has the C library describe each address and
 * then rewrites each description with a demangled name. Formatting allocates, capturing into the
 * trace does not.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <cxxabi.h>
#include <execinfo.h>

#include "stack_trace_text.hpp"

namespace runner {
namespace {

// backtrace_symbols writes "object(mangled+0xoffset) [0xaddress]"; the mangled part is made
// readable, the rest kept as the C library gives it.
std::string readable_frame(const char* symbol) {
    const std::string_view text(symbol);
    const auto open = text.find('(');
    // Searching from the parenthesis keeps a '+' in the object's path from being taken for the
    // offset's.
    const auto plus = text.find('+', open == std::string_view::npos ? 0 : open);
    // Without a name, as in "prog(+0x1a) [0x5501]", there is nothing to demangle.
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        return std::string(text);
    }
    const std::string mangled(text.substr(open + 1, plus - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    // A plain C name such as main fails to demangle and is shown as it stands.
    const std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // "prog(_Z3foov+0x1a) [0x5501]" becomes "foo()" over "prog [0x5501]"; the offset is dropped.
    return name + "\n             at " + std::string(text.substr(0, open)) +
           std::string(text.substr(text.find(')', plus) + 1));
}

}  // namespace

// Never inlined, so the frame to drop is always this function's own.
__attribute__((noinline)) StackTrace StackTrace::capture() noexcept {
    StackTrace trace;
    // One slot more than the trace holds, for the frame dropped below.
    void* frames[max_frames + 1];
    const int taken = ::backtrace(frames, max_frames + 1);
    for (int i = 1; i < taken; ++i) trace.frames[static_cast<std::size_t>(i - 1)] = frames[i];
    trace.size = taken > 0 ? taken - 1 : 0;
    return trace;
}

std::string format_stack_trace(const StackTrace& trace) {
    std::string text = "stack backtrace:\n";
    // The strings share one block with the pointer array, so a single free releases them; on null
    // each frame prints "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        backtrace_symbols(trace.frames.data(), trace.size), &std::free);
    for (int i = 0; i < trace.size; ++i) {
        char index[16];
        std::snprintf(index, sizeof index, "%4d: ", i);
        text += index;
        text += symbols ? readable_frame(symbols.get()[i]) : std::string("?");
        text += "\n";
    }
    return text;
}

}  // namespace runner
