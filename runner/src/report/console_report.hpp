#pragma once

#include "execute/events.hpp"
#include "options/options.hpp"
#include "report/palette.hpp"
#include "report/report_stream.hpp"

namespace runner {

// One line per test: "test NAME ... ok".
class PrettyReport : public RunListener {
  public:
    PrettyReport(ReportStream& out, Palette palette, const Options& options)
        : out_(out), palette_(std::move(palette)), options_(options) {}

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_slow_test(const TestDescriptor& test) override;
    void on_test_result(const TestResult& result) override;
    void on_run_end(const RunEnd& end) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    std::string result_word(const TestResult& result) const;

    ReportStream& out_;
    Palette palette_;
    const Options& options_;  // outlives the run
    bool one_worker_ = true;
    std::chrono::milliseconds slow_threshold_{0};
    bool line_open_ = false;  // "test NAME ... " is written and waits for its result
};

// One character per test, lines of 87 closed by a progress count; failures on their own line.
class TerseReport : public RunListener {
  public:
    TerseReport(ReportStream& out, Palette palette, const Options& options)
        : out_(out), palette_(std::move(palette)), options_(options) {}

    void on_run_start(const RunStart& start) override;
    void on_slow_test(const TestDescriptor& test) override;
    void on_test_result(const TestResult& result) override;
    void on_run_end(const RunEnd& end) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    static constexpr std::size_t line_width = 87;
    void close_line();

    ReportStream& out_;
    Palette palette_;
    const Options& options_;  // outlives the run
    std::size_t total_ = 0;
    std::size_t reported_ = 0;
    std::size_t column_ = 0;
    std::chrono::milliseconds slow_threshold_{0};
};

}  // namespace runner
