/*
 * Collects the failed expectations of a running test and merges them, with the failure that
 * stopped it, into one failure. A failing expectation finds its log through
 * current_expectation_log, which prefers the calling thread's pointer to the process-wide one;
 * with neither set, the text goes to standard error. ExpectationScope sets and restores these
 * pointers, so a log must outlive its scope. Threads may share a log, so its mutex guards both the
 * stored failures and the count of those that could not be stored.
 */
#include "invoke/expectations.hpp"

#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/exception_type.hpp"

namespace runner {
namespace {

thread_local ExpectationLog* thread_log = nullptr;
std::atomic<ExpectationLog*> process_log{nullptr};

constexpr const char* unwritten_message =
    "an expectation failed, and its message could not be made (it ran out of memory or its "
    "comparison threw)";

void append_entry(std::string& out, std::size_t number, std::size_t total,
                  const std::optional<SourceLocation>& location, const std::string& message) {
    out.append("\n--- ")
        .append(std::to_string(number))
        .append(" of ")
        .append(std::to_string(total));
    if (location) {
        out.append(" at ").append(location->file).append(":");
        out.append(std::to_string(location->line)).append(":");
        out.append(std::to_string(location->column));
    }
    out.append(":\n").append(message);
}

}  // namespace

void ExpectationLog::record(CheckFailure failure) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
#if defined(__cpp_exceptions)
    try {
        failures_.push_back(std::move(failure));
    } catch (...) {
        // An exception leaving a noexcept function would end the process. Counting needs no
        // memory, so the failure still shows in size() and combine().
        ++unwritten_;
    }
#else
    failures_.push_back(std::move(failure));
#endif
}

void ExpectationLog::record_unwritten(SourceLocation location) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
#if defined(__cpp_exceptions)
    try {
        // The fixed text replaces the lost message but keeps the place; if even this entry cannot
        // be stored, combine() lists the failure without a place.
        failures_.push_back(CheckFailure{unwritten_message, location, StackTrace{}});
    } catch (...) {
        ++unwritten_;
    }
#else
    failures_.push_back(CheckFailure{unwritten_message, location, StackTrace{}});
#endif
}

std::size_t ExpectationLog::size() const noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failures_.size() + unwritten_;
}

std::optional<RaisedFailure> ExpectationLog::combine(std::optional<RaisedFailure> stopped,
                                                     std::size_t stopped_after) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The common case, a test without failed expectations, costs no allocation.
    if (failures_.empty() && unwritten_ == 0) return stopped;
    std::vector<RaisedFailure> all;
    all.reserve(failures_.size() + 1);
    for (const CheckFailure& failure : failures_) {
        // `stopped` goes in once as many entries precede it as had failed before it. With three
        // stored failures and stopped_after 1, it lands second of four; the reset keeps it from
        // being added again.
        if (stopped && all.size() == stopped_after)
            all.push_back(std::move(*stopped)), stopped.reset();
        all.push_back(RaisedFailure{failure.message, failure.location, failure.trace});
    }
    // Still set here when stopped_after is at least the number stored. It can be larger, as size()
    // also counts unwritten failures: with 2 stored and 1 unwritten it is 3, which the loop never
    // meets.
    if (stopped) all.push_back(std::move(*stopped));
    for (std::size_t i = 0; i < unwritten_; ++i) {
        all.push_back(RaisedFailure{unwritten_message, std::nullopt, std::nullopt});
    }
    if (all.empty()) return std::nullopt;
    if (all.size() == 1) return std::move(all.front());

    // The report's place and trace are the first failure's; each failure names its own place.
    RaisedFailure combined{std::to_string(all.size()) + " checks failed", all.front().location,
                           all.front().trace};
    for (std::size_t i = 0; i < all.size(); ++i) {
        append_entry(combined.message, i + 1, all.size(), all[i].location, all[i].message);
    }
    return combined;
}

ExpectationScope::ExpectationScope(ExpectationLog& log, bool whole_process)
    : previous_(thread_log), whole_process_(whole_process) {
    thread_log = &log;
    if (whole_process_) process_log.store(&log);
}

ExpectationScope::~ExpectationScope() {
    // Putting back the earlier pointer lets scopes nest on one thread, as when a whole-process
    // scope surrounds the one for the test call. The pointer is thread-local, so a scope must end
    // on the thread that made it, innermost first.
    thread_log = previous_;
    if (whole_process_) process_log.store(nullptr);
}

ExpectationLog* current_expectation_log() noexcept {
    return thread_log != nullptr ? thread_log : process_log.load();
}

namespace detail {

std::size_t expectations_recorded() noexcept {
    const ExpectationLog* log = current_expectation_log();
    return log != nullptr ? log->size() : 0;
}

void record_expectation(std::string message, SourceLocation location) noexcept {
    ExpectationLog* log = current_expectation_log();
    if (log == nullptr) {
        // No test owns this thread (one a test started, in a run of threads): nothing can fail
        // for it, so the failure is at least said, on the real standard error.
        std::fprintf(stderr, "\nan expectation failed outside any test's thread at %s:%u:%u:\n%s\n",
                     location.file, location.line, location.column, message.c_str());
        std::fflush(stderr);
        return;
    }
#if defined(__cpp_exceptions)
    try {
        append_context(message);
    } catch (...) {
        message += "\ncontext: (could not be rendered)";
    }
#else
    append_context(message);
#endif
    log->record(CheckFailure{std::move(message), location, StackTrace::capture()});
}

// The failure comes complete, so unlike record_expectation this adds no context and captures no
// trace.
void record_failed_check(CheckFailure&& failure) noexcept {
    if (ExpectationLog* log = current_expectation_log()) {
        log->record(std::move(failure));
    } else {
        std::fprintf(stderr, "\nan expectation failed outside any test's thread at %s:%u:%u:\n%s\n",
                     failure.location.file, failure.location.line, failure.location.column,
                     failure.message.c_str());
        std::fflush(stderr);
    }
}

void record_unwritten_expectation(SourceLocation location) noexcept {
    if (ExpectationLog* log = current_expectation_log()) {
        log->record_unwritten(location);
    } else {
        std::fprintf(stderr, "\n%s at %s:%u:%u\n", unwritten_message, location.file, location.line,
                     location.column);
        std::fflush(stderr);
    }
}

#if defined(__cpp_exceptions)
std::string type_name(const std::type_info& type) {
    // The qualification matters: an unqualified call would find this function itself and recurse
    // without end.
    return runner::type_name(type);
}

// Must be called while an exception is being handled: the bare throw raises it again to reach its
// what(), and with none active would end the process. An exception not derived from std::exception
// gives its type only.
std::string current_exception_description() {
    std::string description = "an exception of type " + current_exception_type_name();
    try {
        throw;
    } catch (const std::exception& error) {
        description.append(": ").append(error.what());
    } catch (...) {
    }
    return description;
}
#endif

}  // namespace detail
}  // namespace runner
