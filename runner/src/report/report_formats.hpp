#pragma once

// How each report format is written: its report and its listing, one row per row of the
// format table the command line reads (options/output_formats.hpp). A new format is a row there,
// a row here and its writer.

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "execute/events.hpp"
#include "options/options.hpp"
#include "options/output_formats.hpp"
#include "report/json_report.hpp"
#include "report/listing.hpp"
#include "report/report_stream.hpp"
#include "select/select.hpp"

namespace runner {

// What a report needs to start writing a run.
struct ReportContext {
    ReportStream& out;
    const Options& options;
    std::string_view suite_name;  // the program's name
    bool stdout_is_terminal = false;
};

using ListenerFactory = std::unique_ptr<RunListener> (*)(const ReportContext&);
using ListingWriter = void (*)(ReportStream&, std::span<const SelectedTest>);

// The reports' half of a row of the format table (options/output_formats.hpp).
struct ReportFormat {
    OutputFormat id;
    ListenerFactory make_report;
    ListingWriter write_listing;  // `--list` in this format
};

std::unique_ptr<RunListener> make_pretty_report(const ReportContext&);
std::unique_ptr<RunListener> make_terse_report(const ReportContext&);
std::unique_ptr<RunListener> make_json_report(const ReportContext&);
std::unique_ptr<RunListener> make_junit_report(const ReportContext&);

// Row i has OutputFormat i, as in output_formats.
inline constexpr std::array<ReportFormat, output_formats.size()> report_formats{{
    {OutputFormat::pretty, make_pretty_report, write_plain_listing},
    {OutputFormat::terse, make_terse_report, write_name_listing},
    {OutputFormat::json, make_json_report, write_json_listing},
    {OutputFormat::junit, make_junit_report, write_plain_listing},
}};

constexpr bool formats_in_enum_order() {
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        if (static_cast<std::size_t>(report_formats[i].id) != i) return false;
    }
    return true;
}
static_assert(formats_in_enum_order(), "report_formats lists the formats in OutputFormat order");

constexpr const ReportFormat& report_format(OutputFormat id) {
    return report_formats[static_cast<std::size_t>(id)];
}

}  // namespace runner
