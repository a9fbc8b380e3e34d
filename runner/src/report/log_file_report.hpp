#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/expected.hpp"
#include "execute/events.hpp"
#include "platform/files.hpp"
#include "report/report_stream.hpp"

namespace runner {

// The deprecated log file: one line per finished test.
class LogFileReport : public RunListener {
  public:
    // Creates (or empties) the file; the system's error when it cannot.
    static Expected<std::unique_ptr<LogFileReport>, std::error_code> create(
        const std::filesystem::path& path, bool report_time);

    void on_test_result(const TestResult& result) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    LogFileReport(OpenFile file, bool report_time)
        : file_(std::move(file)), out_(file_.get()), report_time_(report_time) {}

    OpenFile file_;
    ReportStream out_;
    bool report_time_;
};

}  // namespace runner
