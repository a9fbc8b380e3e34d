/*
 * Builds the text of a failure report as one string and leaves writing it out to the caller. Both
 * report overloads hand compose a callable that yields the trace, so they share one layout and
 * differ only in where the trace comes from.
 */
#include "invoke/failure_report.hpp"

#include "options/environment_table.hpp"

namespace runner {

std::string FailureReporting::report(std::string_view thread_name, long os_thread_id,
                                     const std::optional<SourceLocation>& location,
                                     std::string_view message, const StackTrace* trace) {
    return compose(thread_name, os_thread_id, location, message, [trace]() -> std::string {
        // A missing and an empty trace both become an empty string, which compose replaces with
        // the note that none was recorded.
        if (trace == nullptr || trace->size == 0) return {};
        return format_stack_trace(*trace);
    });
}

std::string FailureReporting::report(std::string_view thread_name, long os_thread_id,
                                     const std::optional<SourceLocation>& location,
                                     std::string_view message,
                                     const std::optional<std::string>& formatted_trace) {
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
        text.append(variable_name(Variable::backtrace))
            .append("=1` environment variable to display a backtrace\n");
    }
    return text;
}

}  // namespace runner
