#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "mirrel/runner/source_location.hpp"
#include "mirrel/runner/stack_trace.hpp"
#include "platform/stack_trace.hpp"
#include "platform/thread_identity.hpp"

namespace runner {

// How the failure reports of one run end: a stack trace when the backtrace variable asks for
// it, otherwise a note naming the variable on the run's first failure only.
class FailureReporting {
  public:
    explicit FailureReporting(bool backtrace_enabled) : backtrace_enabled_(backtrace_enabled) {}

    // The report a failing test writes to its standard error: an empty line, the line naming
    // the thread and the place, the message, then the trace or the note. `location` is absent
    // for a failure that did not come from a check (a stray exception).
    std::string report(std::string_view thread_name, long os_thread_id,
                       const std::optional<SourceLocation>& location, std::string_view message,
                       const StackTrace* trace);

    // The same report for a failure of another process, whose stack trace arrives formatted.
    std::string report(std::string_view thread_name, long os_thread_id,
                       const std::optional<SourceLocation>& location, std::string_view message,
                       const std::optional<std::string>& formatted_trace);

    bool backtrace_enabled() const { return backtrace_enabled_; }

  private:
    template <class Trace>
    std::string compose(std::string_view thread_name, long os_thread_id,
                        const std::optional<SourceLocation>& location, std::string_view message,
                        Trace trace_text);

    bool backtrace_enabled_;
    std::atomic<bool> note_shown_{false};
};

}  // namespace runner
