#include "report/log_file_report.hpp"

#include <cerrno>
#include <cstring>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "platform/files.hpp"
#include "report/report_text.hpp"

namespace runner {

std::variant<std::unique_ptr<LogFileReport>, std::string> LogFileReport::create(
    const std::filesystem::path& path, bool report_time) {
    std::FILE* file = open_for_writing(path);
    if (file == nullptr) {
        return "cannot create the log file `" + debugrepr::escape_for_message(debugrepr::utf8_from_path(path)) +
               "`: " + std::strerror(errno);
    }
    return std::unique_ptr<LogFileReport>(new LogFileReport(file, report_time));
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
        case ResultKind::time_limit_exceeded:
            out_ << "failed (time limit exceeded)";
            break;
    }
    out_ << " " << debugrepr::escape_for_message(result.test->name);
    if (report_time_ && result.kind != ResultKind::ignored) {
        out_ << " <" << format_seconds(result.exec_time, 3) << "s>";
    }
    out_ << "\n" << std::flush;
}

}  // namespace runner
