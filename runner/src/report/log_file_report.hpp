#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "execute/events.hpp"
#include "report/report_stream.hpp"

namespace runner {

// The deprecated log file: one line per finished test.
class LogFileReport : public RunListener {
  public:
    // Creates (or empties) the file; the message says why it could not be.
    static std::variant<std::unique_ptr<LogFileReport>, std::string> create(
        const std::filesystem::path& path, bool report_time);

    void on_test_result(const TestResult& result) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    LogFileReport(std::FILE* file, bool report_time)
        : file_(file), out_(file), report_time_(report_time) {}

    std::unique_ptr<std::FILE, FileCloser> file_;
    ReportStream out_;
    bool report_time_;
};

}  // namespace runner
