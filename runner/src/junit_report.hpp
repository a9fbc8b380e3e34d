#pragma once

#include <string>
#include <vector>

#include "events.hpp"
#include "report_stream.hpp"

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
    ReportStream& out_;
    std::string suite_name_;
    std::string cases_;  // the testcase elements, in report order
};

}  // namespace runner
