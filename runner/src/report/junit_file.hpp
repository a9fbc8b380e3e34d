#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "execute/events.hpp"
#include "report/report_stream.hpp"
#include "options/options.hpp"

namespace runner {

// The JUnit report of a run written to a file for a CI system (the XML_OUTPUT_FILE of
// distributed test engines), beside the report standard output shows. The same writer as
// `--format junit`, with a file of its own as its stream.
class JunitFile : public RunListener {
  public:
    // The file named by `path` (UTF-8, as the environment gives it) is created, or emptied if it
    // exists, at once; the message when it cannot be.
    static std::variant<std::unique_ptr<JunitFile>, std::string> create(
        std::string_view path, const Options& options, const Environment& env,
        std::string_view suite_name);
    ~JunitFile() override;
    JunitFile(const JunitFile&) = delete;
    JunitFile& operator=(const JunitFile&) = delete;

    void on_run_start(const RunStart& start) override { report_->on_run_start(start); }
    void on_test_start(const TestDescriptor& test) override { report_->on_test_start(test); }
    void on_slow_test(const TestDescriptor& test) override { report_->on_slow_test(test); }
    void on_test_result(const TestResult& result) override { report_->on_test_result(result); }
    void on_run_end(const RunEnd& end) override { report_->on_run_end(end); }
    std::optional<std::error_code> write_error() const override { return report_->write_error(); }

  private:
    explicit JunitFile(std::FILE* file) : file_(file), stream_(file) {}

    std::FILE* file_;
    ReportStream stream_;
    std::unique_ptr<RunListener> report_;
};

}  // namespace runner
