/*
 * Writes the list of selected tests, either as JSON or as plain "name: test" lines, which end with
 * a summary of counts unless the format is terse.
 */
#include "listing.hpp"

#include "json_report.hpp"

namespace runner {
namespace {

// Only 1 takes the singular, so zero reads "0 benchmarks".
std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

void write_listing(ReportStream& out, OutputFormat format, std::span<const SelectedTest> tests) {
    if (format == OutputFormat::json) {
        write_json_listing(out, tests);
        return;
    }
    for (const SelectedTest& selected : tests) out << selected.test->name << ": test\n";
    if (format != OutputFormat::terse) {
        // The blank line parts names from summary, so an empty list has none.
        if (!tests.empty()) out << "\n";
        out << counted(tests.size(), "test", "tests") << ", "
            << counted(0, "benchmark", "benchmarks") << "\n";
    }
    out << std::flush;
}

}  // namespace runner
