#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <cxxabi.h>
#include <execinfo.h>

#include "platform/own_symbols.hpp"
#include "platform/stack_trace.hpp"

namespace runner {
namespace {

std::string demangled(const std::string& mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? readable.get() : mangled;
}

// backtrace_symbols writes "object(mangled+0xoffset) [0xaddress]"; the mangled part is made
// readable, the rest kept as the C library gives it. Where the C library knows no name (a
// function the program does not export, or any function of a statically linked program), the
// program's own symbol table is asked.
std::string readable_frame(const char* symbol, const void* address) {
    const std::string_view text(symbol);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && plus != std::string_view::npos && plus != open + 1) {
        return demangled(std::string(text.substr(open + 1, plus - open - 1))) +
               "\n             at " + std::string(text.substr(0, open)) +
               std::string(text.substr(text.find(')', plus) + 1));
    }
    const std::optional<std::string> own = own_function_at(address);
    if (!own) return std::string(text);
    const auto bracket = text.find(" [");
    const std::string_view object = text.substr(0, std::min(open, bracket));
    const std::string_view where = bracket == std::string_view::npos ? "" : text.substr(bracket);
    return demangled(*own) + "\n             at " + std::string(object) + std::string(where);
}

}  // namespace

// Never inlined, so the frame to drop is always this function's own.
__attribute__((noinline)) StackTrace StackTrace::capture() noexcept {
    StackTrace trace;
    void* frames[max_frames + 1];
    const int taken = ::backtrace(frames, max_frames + 1);
    for (int i = 1; i < taken; ++i) trace.frames[static_cast<std::size_t>(i - 1)] = frames[i];
    trace.size = taken > 0 ? taken - 1 : 0;
    return trace;
}

std::string format_stack_trace(const StackTrace& trace) {
    std::string text = "stack backtrace:\n";
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        backtrace_symbols(trace.frames.data(), trace.size), &std::free);
    std::vector<std::string> frames;
    for (int i = 0; i < trace.size; ++i) {
        frames.push_back(
            symbols ? readable_frame(symbols.get()[i], trace.frames[static_cast<std::size_t>(i)])
                    : std::string("?"));
    }
    // From the first frame that is not the runner's; all of them when none is another's.
    const auto first = std::find_if_not(frames.begin(), frames.end(), [](const std::string& frame) {
        return is_runner_frame(frame);
    });
    const auto shown = first == frames.end() ? frames.begin() : first;
    for (auto frame = shown; frame != frames.end(); ++frame) {
        char index[16];
        std::snprintf(index, sizeof index, "%4d: ", static_cast<int>(frame - shown));
        text += index;
        text += *frame;
        text += "\n";
    }
    return text;
}

}  // namespace runner
