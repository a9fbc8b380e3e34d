#pragma once

// Pieces of text that the human-readable reports share.

#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "execute/events.hpp"
#include "report/palette.hpp"

namespace runner {

// "0.123" for decimals = 3.
std::string format_seconds(std::chrono::nanoseconds duration, int decimals);

// An empty line, then "running N tests" with the shuffle seed when there is one.
std::string run_start_text(const RunStart& start);

// The note the end blocks show after a result's captured output, if any (a failure message
// that no failure report carried), on a line of its own even when the output ends mid-line (a
// test that died or ran out of time while writing one).
std::optional<std::string> result_note(const TestResult& result);

// Whether the end blocks show anything for this result.
bool has_shown_output(const TestResult& result);

// Writes a result's captured output as the end blocks show it, the note after it. The output
// is streamed from where it is held, never copied.
void write_shown_output(std::ostream& out, const TestResult& result);

// Writes a block of the end of the report: heading, the captured outputs, then the sorted names.
void write_result_block(std::ostream& out, std::string_view heading,
                        std::span<const TestResult* const> results);

// A block of names only, for results that carry no output: an empty line, the heading, the
// names sorted, each on its own line indented by four spaces.
void write_name_block(std::ostream& out, std::string_view heading,
                      std::span<const TestResult* const> results);

// The results of a list, as the block writer takes them.
std::vector<const TestResult*> pointers_to(const std::vector<TestResult>& results);

// "test NAME has been running for over 60 seconds" and a line break, the duration worded from
// the threshold in force.
std::string slow_test_text(const TestDescriptor& test, std::chrono::milliseconds threshold);

// The summary line with its surrounding line breaks, and the ignore-message line when due.
std::string summary_text(const RunEnd& end, const Palette& palette);

// The " <1.234s>" that follows a result word under time reporting, coloured by the thresholds.
std::string time_suffix(const TestResult& result, const std::optional<TimeThreshold>& threshold,
                        const Palette& palette);

}  // namespace runner
