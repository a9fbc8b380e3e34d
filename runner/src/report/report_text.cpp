/*
 * Builds the short texts of a report as strings and streams the larger blocks at its end straight
 * to an ostream. has_shown_output and write_shown_output both rest on result_note, so the check
 * for something to show agrees with what is then written. write_result_block uses both, then hands
 * the same results to write_name_block. Colour words go through the palette.
 */
#include "report/report_text.hpp"

#include <algorithm>
#include <cstdio>

#include "execute/durations.hpp"

namespace runner {

std::string format_seconds(std::chrono::nanoseconds duration, int decimals) {
    const double seconds = std::chrono::duration<double>(duration).count();
    // A nanosecond count reaches at most ten digits of seconds, so the few decimals used here (2
    // and 3) fit easily; snprintf would cut a longer text rather than overrun.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, seconds);
    return buffer;
}

std::string run_start_text(const RunStart& start) {
    std::string text = "\nrunning " + std::to_string(start.test_count) +
                       (start.test_count == 1 ? " test" : " tests");
    if (start.shuffle_seed) text += " (shuffle seed: " + std::to_string(*start.shuffle_seed) + ")";
    return text + "\n";
}

std::optional<std::string> result_note(const TestResult& result) {
    // An ignored result's message is a reason for skipping, which summary_text can show on its own
    // line, so it makes no note here.
    if (!result.message || result.kind == ResultKind::ignored || result.kind == ResultKind::not_run)
        return std::nullopt;
    const bool mid_line = result.output && !result.output->ends_line();
    return (mid_line ? "\nnote: " : "note: ") + *result.message + "\n";
}

bool has_shown_output(const TestResult& result) {
    return (result.output && !result.output->empty()) || result_note(result).has_value();
}

void write_shown_output(std::ostream& out, const TestResult& result) {
    if (result.output) {
        result.output->for_each_piece([&](std::string_view piece) { out << piece; });
    }
    if (const auto note = result_note(result)) out << *note;
}

void write_result_block(std::ostream& out, std::string_view heading,
                        std::span<const TestResult* const> results) {
    out << "\n" << heading << ":\n";
    bool any_output = false;
    for (const TestResult* result : results) {
        // Results with nothing to show get no "----" section, but write_name_block below still
        // lists them, under the heading written a second time.
        if (!has_shown_output(*result)) continue;
        if (!any_output) out << "\n";
        any_output = true;
        out << "---- " << result->test->name << " stdout ----\n";
        write_shown_output(out, *result);
        out << "\n";
    }
    write_name_block(out, heading, results);
}

void write_name_block(std::ostream& out, std::string_view heading,
                      std::span<const TestResult* const> results) {
    out << "\n" << heading << ":\n";
    std::vector<std::string_view> names;
    names.reserve(results.size());
    for (const TestResult* result : results) names.push_back(result->test->name);
    // Sorting views moves no text; they point into the tests' names, which must outlive this call.
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) out << "    " << name << "\n";
}

std::vector<const TestResult*> pointers_to(const std::vector<TestResult>& results) {
    std::vector<const TestResult*> pointers;
    pointers.reserve(results.size());
    // The pointers refer into the caller's vector, so they hold only while it lives and does not
    // reallocate.
    for (const TestResult& result : results) pointers.push_back(&result);
    return pointers;
}

std::string slow_test_text(const TestDescriptor& test, std::chrono::milliseconds threshold) {
    const auto count = threshold.count();
    // Only an exact number of seconds is worded in seconds: 60000 gives "60 seconds", 1000 gives
    // "1 second", and 1500 stays "1500 milliseconds".
    const bool whole_seconds = count % 1000 == 0;
    const auto amount = whole_seconds ? count / 1000 : count;
    const char* unit = whole_seconds ? (amount == 1 ? "second" : "seconds")
                                     : (amount == 1 ? "millisecond" : "milliseconds");
    return "test " + std::string(test.name) + " has been running for over " +
           std::to_string(amount) + " " + unit + "\n";
}

std::string summary_text(const RunEnd& end, const Palette& palette) {
    const RunCounts& c = end.counts;
    std::string text = "\ntest result: ";
    text +=
        c.succeeded() ? palette.paint("ok", Colour::green) : palette.paint("FAILED", Colour::red);
    text += ". " + std::to_string(c.passed) + " passed; " + std::to_string(c.failed) + " failed; " +
            std::to_string(c.ignored) + " ignored; " + std::to_string(c.measured) + " measured; " +
            std::to_string(c.filtered_out) + " filtered out";
    // Only when the run's time ran out: every other run's summary keeps its one form.
    if (c.not_run > 0) text += "; " + std::to_string(c.not_run) + " not run";
    text += "; finished in " + format_seconds(end.elapsed, 2) + "s\n\n";
    // The extra line needs all three: a single result, that it was ignored, and a message to
    // print.
    if (end.only_result != nullptr && end.only_result->kind == ResultKind::ignored &&
        end.only_result->message) {
        text += "test: " + std::string(end.only_result->test->name) +
                ", ignore_message: " + *end.only_result->message + "\n";
    }
    return text;
}

std::string time_suffix(const TestResult& result, const std::optional<TimeThreshold>& threshold,
                        const Palette& palette) {
    std::string text = "<";
    text.append(format_seconds(result.exec_time, 3)).append("s>");
    std::string painted = text;
    if (threshold) {
        // Critical is tested first, so a time that reaches both limits is red, not yellow. Without
        // thresholds the text stays unpainted.
        if (reaches(result.exec_time, threshold->critical)) {
            painted = palette.paint(text, Colour::red);
        } else if (reaches(result.exec_time, threshold->warn)) {
            painted = palette.paint(text, Colour::yellow);
        }
    }
    return " " + painted;
}

}  // namespace runner
