#pragma once

#include <span>

#include "report/report_stream.hpp"
#include "options/options.hpp"
#include "select/select.hpp"

namespace runner {

// `--list`: the selected tests in registry order, written by the format's listing writer.
// Nothing runs.
void write_listing(ReportStream& out, OutputFormat format, std::span<const SelectedTest> tests);

}  // namespace runner
