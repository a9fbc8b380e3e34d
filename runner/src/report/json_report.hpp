#pragma once

#include <span>

#include "execute/events.hpp"
#include "report/report_stream.hpp"
#include "select/select.hpp"

namespace runner {

// One JSON object per line, flushed per event, so a reader can follow the run as it goes.
class JsonReport : public RunListener {
  public:
    JsonReport(ReportStream& out, bool show_output, bool report_time)
        : out_(out), show_output_(show_output), report_time_(report_time) {}

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_slow_test(const TestDescriptor& test) override;
    void on_test_result(const TestResult& result) override;
    void on_run_end(const RunEnd& end) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    ReportStream& out_;
    bool show_output_;
    bool report_time_;
};

// The listing in JSON lines: a discovery start, one object per test, a completion object.
void write_json_listing(ReportStream& out, std::span<const SelectedTest> tests);

}  // namespace runner
