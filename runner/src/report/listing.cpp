/*
 * Writes the selected tests as "NAME: test" lines, with or without a closing count, and passes a
 * listing request to the writer of the chosen format.
 */
#include "report/listing.hpp"

#include "report/report_formats.hpp"

namespace runner {
namespace {

// Only a count of 1 takes the singular: "1 test", but "0 tests" and "2 tests".
std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

void write_name_listing(ReportStream& out, std::span<const SelectedTest> tests) {
    for (const SelectedTest& selected : tests) out << selected.test->name << ": test\n";
    out << std::flush;
}

void write_plain_listing(ReportStream& out, std::span<const SelectedTest> tests) {
    for (const SelectedTest& selected : tests) out << selected.test->name << ": test\n";
    // The blank line separates names from the count, so an empty selection prints the count alone.
    if (!tests.empty()) out << "\n";
    out << counted(tests.size(), "test", "tests") << ", " << counted(0, "benchmark", "benchmarks")
        << "\n"
        << std::flush;
}

void write_listing(ReportStream& out, OutputFormat format, std::span<const SelectedTest> tests) {
    report_format(format).write_listing(out, tests);
}

}  // namespace runner
