/*
 * Composes the text shown for a failed test: a header with thread and place, the message, then a
 * stack trace or a note about one. Both `report` overloads end in `compose` and differ only in the
 * callable they hand it, which yields a trace's text or an empty string. A raw trace is turned
 * into lines by `format_stack_trace`, which passes each symbol through `readable_frame`. State
 * carried between reports is `note_shown_`, which limits the backtrace hint to one report.
 */
#include "failure_report.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "environment_settings.hpp"

namespace runner {
namespace {

// backtrace_symbols writes "object(mangled+0xoffset) [0xaddress]"; the mangled part is made
// readable, the rest kept as the C library gives it.
std::string readable_frame(const char* symbol) {
    // For example "./t(_Z3foov+0x1a) [0x55]" becomes "foo()", a new line, and "at ./t [0x55]"; the
    // offset inside the brackets is dropped.
    const std::string_view text(symbol);
    const auto open = text.find('(');
    // Searching from the bracket keeps a '+' in the object's path, as in "libstdc++", from being
    // taken for the offset's sign.
    const auto plus = text.find('+', open == std::string_view::npos ? 0 : open);
    // A frame without a symbol name, such as "./t(+0x1a) [0x55]", is returned unchanged.
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        return std::string(text);
    }
    const std::string mangled(text.substr(open + 1, plus - open - 1));
    int status = 0;
    // `__cxa_demangle` allocates its result with malloc, hence `std::free`. It fails for names
    // that are not mangled, such as "main", and these are then shown as they stand.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    const std::string name = status == 0 && demangled ? demangled.get() : mangled;
    return name + "\n             at " + std::string(text.substr(0, open)) +
           std::string(text.substr(text.find(')', plus) + 1));
}

}  // namespace

FailureReporting FailureReporting::from_environment(const Environment& env) {
    return FailureReporting(backtrace_from_env(env));
}

std::string FailureReporting::report(std::string_view thread_name, long os_thread_id,
                                     const std::optional<SourceLocation>& location,
                                     std::string_view message, const StackTrace* trace) {
    // A null or empty trace gives an empty string, which `compose` replaces by its own note.
    return compose(thread_name, os_thread_id, location, message, [trace]() -> std::string {
        if (trace == nullptr || trace->size == 0) return {};
        return format_stack_trace(*trace);
    });
}

std::string FailureReporting::report(std::string_view thread_name, long os_thread_id,
                                     const std::optional<SourceLocation>& location,
                                     std::string_view message,
                                     const std::optional<std::string>& formatted_trace) {
    // Capturing by reference is enough, since `compose` calls the lambda before it returns.
    return compose(thread_name, os_thread_id, location, message,
                   [&formatted_trace] { return formatted_trace.value_or(std::string()); });
}

// The trace is formatted only when the report shows it.
template <class Trace>
std::string FailureReporting::compose(std::string_view thread_name, long os_thread_id,
                                      const std::optional<SourceLocation>& location,
                                      std::string_view message, Trace trace_text) {
    std::string text = "\nthread '";
    text.append(thread_name)
        .append("' (")
        .append(std::to_string(os_thread_id))
        .append(") panicked");
    if (location) {
        text.append(" at ").append(location->file).append(":");
        text.append(std::to_string(location->line)).append(":");
        text.append(std::to_string(location->column));
    }
    text.append(":\n").append(message).append("\n");
    if (backtrace_enabled_) {
        const std::string trace = trace_text();
        text += !trace.empty() ? trace : "note: no stack trace was recorded for this failure\n";
    } else if (!note_shown_.exchange(true)) {
        text += "note: run with `";
        text.append(env::backtrace).append("=1` environment variable to display a backtrace\n");
    }
    return text;
}

std::string format_stack_trace(const StackTrace& trace) {
    std::string text = "stack backtrace:\n";
    // `backtrace_symbols` returns one malloc'ed block holding the array and its strings, so only
    // the array is freed. It is null when memory runs out, and each frame then reads "?".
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

long current_os_thread_id() {
    return static_cast<long>(::syscall(SYS_gettid));
}

}  // namespace runner
