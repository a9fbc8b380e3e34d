#pragma once

#include <string>
#include <vector>

#include "execute/events.hpp"
#include "report/report_stream.hpp"

namespace runner {

// One JUnit XML document, written when the run ends: its counts stand in the opening tag.
class JunitReport : public RunListener {
  public:
    JunitReport(ReportStream& out, std::string suite_name)
        : out_(out), suite_name_(std::move(suite_name)) {}

    void on_test_result(const TestResult& result) override;
    void on_run_end(const RunEnd& end) override;
    std::optional<std::error_code> write_error() const override { return out_.error(); }

  private:
    void write_case(const TestResult& result);

    ReportStream& out_;
    std::string suite_name_;
    // The results in report order; only a failure keeps its captured output, shared with the run.
    std::vector<TestResult> cases_;
};

}  // namespace runner
