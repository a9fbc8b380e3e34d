#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/expected.hpp"
#include "execute/events.hpp"
#include "invoke/crash_note.hpp"
#include "options/options.hpp"
#include "platform/files.hpp"
#include "report/report_stream.hpp"

namespace runner {

// The JUnit report of a run written to a file for a CI system (the file a distributed test engine
// names), beside the report standard output shows. The same writer as
// `--format junit`, with a file of its own as its stream.
//
// The file appears whole or not at all: the document is written under a temporary name beside
// it and renamed into place when the run ends, so a program that dies midway leaves no file for
// a CI system to choke on (nor an older run's report to take for this one's).
class JunitFile : public RunListener {
  public:
    // Removes any file at `path` (UTF-8, as the environment gives it) and creates the temporary
    // one at once; the system's error when either cannot be done.
    static Expected<std::unique_ptr<JunitFile>, std::error_code> create(
        std::string_view path, const Options& options, std::string_view suite_name);
    ~JunitFile() override;
    JunitFile(const JunitFile&) = delete;
    JunitFile& operator=(const JunitFile&) = delete;

    void on_run_start(const RunStart& start) override { report_->on_run_start(start); }
    void on_test_start(const TestDescriptor& test) override { report_->on_test_start(test); }
    void on_slow_test(const TestDescriptor& test) override { report_->on_slow_test(test); }
    void on_test_result(const TestResult& result) override { report_->on_test_result(result); }
    // Writes the document and puts the file in place.
    void on_run_end(const RunEnd& end) override;
    std::optional<std::error_code> write_error() const override;

  private:
    JunitFile(OpenFile file, std::filesystem::path partial, std::filesystem::path target)
        : file_(std::move(file)),
          stream_(file_.get()),
          partial_(std::move(partial)),
          target_(std::move(target)),
          partial_removed_on_crash_(std::make_unique<RemovedOnCrash>(partial_)) {}

    // Closes the temporary file; the first error met writing, closing or renaming it, if any.
    std::optional<std::error_code> close_and_rename();
    void discard();

    OpenFile file_;
    ReportStream stream_;
    std::unique_ptr<RunListener> report_;
    std::filesystem::path partial_;
    std::filesystem::path target_;
    std::unique_ptr<RemovedOnCrash> partial_removed_on_crash_;
    std::optional<std::error_code> finish_error_;
};

}  // namespace runner
