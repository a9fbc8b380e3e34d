#pragma once

// The report formats as one table: the options, the help page, the program entry and the
// listing all read it, so a new format is one row (and its writer).

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "execute/events.hpp"
#include "report/report_stream.hpp"
#include "options/options.hpp"
#include "select/select.hpp"

namespace runner {

// What a report needs to start writing a run.
struct ReportContext {
    ReportStream& out;
    const Options& options;
    const Environment& env;
    std::string_view suite_name;  // the program's name
    bool stdout_is_terminal = false;
};

using ListenerFactory = std::unique_ptr<RunListener> (*)(const ReportContext&);
using ListingWriter = void (*)(ReportStream&, std::span<const SelectedTest>);

struct ReportFormat {
    OutputFormat id;
    std::string_view name;  // the value of `--format`
    bool unstable;          // refused unless `-Z unstable-options` is allowed
    std::string_view help;  // its line in the help page, after "NAME = "
    bool machine_readable;  // read by programs: nothing else may reach standard output
    ListenerFactory make_report;
    ListingWriter write_listing;  // `--list` in this format
};

std::unique_ptr<RunListener> make_pretty_report(const ReportContext&);
std::unique_ptr<RunListener> make_terse_report(const ReportContext&);
std::unique_ptr<RunListener> make_json_report(const ReportContext&);
std::unique_ptr<RunListener> make_junit_report(const ReportContext&);
void write_plain_listing(ReportStream& out, std::span<const SelectedTest> tests);
void write_name_listing(ReportStream& out, std::span<const SelectedTest> tests);
void write_json_listing(ReportStream& out, std::span<const SelectedTest> tests);

// In the order the help page and the messages name them; row i has OutputFormat i.
inline constexpr std::array<ReportFormat, 4> report_formats{{
    {OutputFormat::pretty, "pretty", false, "Print verbose output", false, make_pretty_report,
     write_plain_listing},
    {OutputFormat::terse, "terse", false, "Display one character per test", false,
     make_terse_report, write_name_listing},
    {OutputFormat::json, "json", true, "Output a json document", true, make_json_report,
     write_json_listing},
    {OutputFormat::junit, "junit", true, "Output a JUnit document", true, make_junit_report,
     write_plain_listing},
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

constexpr const ReportFormat* find_report_format(std::string_view name) {
    for (const ReportFormat& format : report_formats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// Whether standard output carries text that programs read: a machine-readable format, or any
// listing (test discovery reads the listing).
inline bool stdout_is_machine_readable(const Options& options) {
    return options.list || report_format(options.format).machine_readable;
}

}  // namespace runner
