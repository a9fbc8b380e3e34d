#pragma once

// Pieces of text that the human-readable reports share.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.hpp"
#include "palette.hpp"

namespace runner {

// "0.123" for decimals = 3.
std::string format_seconds(std::chrono::nanoseconds duration, int decimals);

// An empty line, then "running N tests" with the shuffle seed when there is one.
std::string run_start_text(const RunStart& start);

// The captured output of a result as the end blocks show it: a failure note is appended.
std::string shown_output(const TestResult& result);

// A block of the end of the report: heading, the captured outputs, then the sorted names.
std::string result_block(std::string_view heading, const std::vector<TestResult>& results);

// The summary line with its surrounding line breaks, and the ignore-message line when due.
std::string summary_text(const RunEnd& end, const Palette& palette);

// The " <1.234s>" that follows a result word under time reporting, coloured by the thresholds.
std::string time_suffix(const TestResult& result, const std::optional<TimeThreshold>& threshold,
                        const Palette& palette);

}  // namespace runner
