#pragma once

#include <span>

#include "options/options.hpp"
#include "report/report_stream.hpp"
#include "select/select.hpp"

namespace runner {

// `--list`: the selected tests in registry order, written by the format's listing writer.
// Nothing runs.
void write_listing(ReportStream& out, OutputFormat format, std::span<const SelectedTest> tests);

// The name lines alone: what test discovery reads.
void write_name_listing(ReportStream& out, std::span<const SelectedTest> tests);

// The name lines, then the count line for a reader.
void write_plain_listing(ReportStream& out, std::span<const SelectedTest> tests);

}  // namespace runner
