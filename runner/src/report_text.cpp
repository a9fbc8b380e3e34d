/*
 * Builds the text blocks of the human-readable report as plain strings, leaving it to the caller
 * to write them out. result_block draws on shown_output for each result's section, while
 * summary_text and time_suffix format times through format_seconds and colour words through the
 * palette they are given.
 */
#include "report_text.hpp"

#include <algorithm>
#include <cstdio>

namespace runner {

// The precision is passed through the asterisk in the format, and the last digit is rounded:
// 1,234,567,890 ns with 3 decimals gives "1.235". Text too long for the buffer would be cut, not
// overrun it.
std::string format_seconds(std::chrono::nanoseconds duration, int decimals) {
    const double seconds = std::chrono::duration<double>(duration).count();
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

std::string shown_output(const TestResult& result) {
    std::string output = result.output;
    // The message of an ignored test is no failure note, so it is left out here; summary_text can
    // show it.
    if (result.message && result.kind != ResultKind::ignored) {
        output += "note: " + *result.message + "\n";
    }
    return output;
}

std::string result_block(std::string_view heading, const std::vector<TestResult>& results) {
    std::string text = "\n";
    text.append(heading).append(":\n");
    std::string outputs;
    for (const TestResult& result : results) {
        const std::string output = shown_output(result);
        // A result with nothing to show gets no section, but its name still appears in the list
        // below.
        if (output.empty()) continue;
        outputs += "---- " + std::string(result.test->name) + " stdout ----\n" + output + "\n";
    }
    if (!outputs.empty()) text += "\n" + outputs;
    text.append("\n").append(heading).append(":\n");
    // Sorting a separate list of names leaves the results, and so the sections above, in the order
    // they were given.
    std::vector<std::string_view> names;
    names.reserve(results.size());
    for (const TestResult& result : results) names.push_back(result.test->name);
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) text += "    " + std::string(name) + "\n";
    return text;
}

std::string summary_text(const RunEnd& end, const Palette& palette) {
    const RunCounts& c = end.counts;
    std::string text = "\ntest result: ";
    text +=
        c.failed == 0 ? palette.paint("ok", Colour::green) : palette.paint("FAILED", Colour::red);
    text += ". " + std::to_string(c.passed) + " passed; " + std::to_string(c.failed) + " failed; " +
            std::to_string(c.ignored) + " ignored; " + std::to_string(c.measured) + " measured; " +
            std::to_string(c.filtered_out) + " filtered out; finished in " +
            format_seconds(end.elapsed, 2) + "s\n\n";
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
        // The critical limit is tested first because a time that reaches it would normally reach
        // the warning limit too. The exact duration is compared, not the rounded text: with a
        // warning limit of 0.5 s, 0.4996 s prints as 0.500 and stays uncoloured.
        if (result.exec_time >= threshold->critical) {
            painted = palette.paint(text, Colour::red);
        } else if (result.exec_time >= threshold->warn) {
            painted = palette.paint(text, Colour::yellow);
        }
    }
    return " " + painted;
}

}  // namespace runner
