/*
 * Opens the log file and writes a line to it for each test result, flushed at once so that
 * finished tests are on record while later ones run. A line holds the outcome, a message if one
 * applies, the name and, on request, the time, as in "failed: boom module::case".
 */
#include "report/log_file_report.hpp"

#include "mirrel/debugrepr/debug_text.hpp"
#include "report/report_text.hpp"

namespace runner {

Expected<std::unique_ptr<LogFileReport>, std::error_code> LogFileReport::create(
    const std::filesystem::path& path, bool report_time) {
    auto file = open_for_writing(path);
    if (!file) return unexpected(file.reason());
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<LogFileReport>(new LogFileReport(std::move(file).value(), report_time));
}

// One line per finished test, whatever a message or a name holds: line breaks and other
// characters that do not print are written as escapes.
void LogFileReport::on_test_result(const TestResult& result) {
    switch (result.kind) {
        case ResultKind::ok:
            out_ << "ok";
            break;
        case ResultKind::ignored:
            out_ << "ignored";
            if (result.message) out_ << ": " << debugrepr::escape_for_message(*result.message);
            break;
        case ResultKind::failed:
            out_ << "failed";
            if (result.message) out_ << ": " << debugrepr::escape_for_message(*result.message);
            break;
        case ResultKind::too_slow:
            // The fixed text stands in for any message the result carries.
            out_ << "failed (time limit exceeded)";
            break;
        case ResultKind::not_run:
            out_ << "not run";
            break;
    }
    out_ << " " << debugrepr::escape_for_message(result.test->name);
    // Ignored and not-run tests get no time even when times are asked for.
    if (report_time_ && result.kind != ResultKind::ignored && result.kind != ResultKind::not_run) {
        out_ << " <" << format_seconds(result.exec_time, 3) << "s>";
    }
    out_ << "\n" << std::flush;
}

}  // namespace runner
