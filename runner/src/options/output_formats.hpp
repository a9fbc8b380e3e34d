#pragma once

// The report formats as the command line and the help page know them: one row per format, in
// OutputFormat order. The reports' half of each row (its writer and its listing) is in
// report/report_formats.hpp, which follows this table row for row.

#include <array>
#include <cstddef>
#include <string_view>

#include "options/options.hpp"

namespace runner {

struct OutputFormatInfo {
    OutputFormat id;
    std::string_view name;  // the value of `--format`
    bool unstable;          // refused unless `-Z unstable-options` is allowed
    std::string_view help;  // its line in the help page, after "NAME = "
    bool machine_readable;  // read by programs: nothing else may reach standard output
};

// In the order the help page and the messages name them; row i has OutputFormat i.
inline constexpr std::array<OutputFormatInfo, 4> output_formats{{
    {OutputFormat::pretty, "pretty", false, "Print verbose output", false},
    {OutputFormat::terse, "terse", false, "Display one character per test", false},
    {OutputFormat::json, "json", true, "Output a json document", true},
    {OutputFormat::junit, "junit", true, "Output a JUnit document", true},
}};

constexpr bool output_formats_in_enum_order() {
    for (std::size_t i = 0; i < output_formats.size(); ++i) {
        if (static_cast<std::size_t>(output_formats[i].id) != i) return false;
    }
    return true;
}
static_assert(output_formats_in_enum_order(),
              "output_formats lists the formats in OutputFormat order");

constexpr const OutputFormatInfo& output_format(OutputFormat id) {
    return output_formats[static_cast<std::size_t>(id)];
}

constexpr const OutputFormatInfo* find_output_format(std::string_view name) {
    for (const OutputFormatInfo& format : output_formats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// Whether standard output carries text that programs read: a machine-readable format, or any
// listing (test discovery reads the listing).
inline bool stdout_is_machine_readable(const Options& options) {
    return options.list || output_format(options.format).machine_readable;
}

}  // namespace runner
