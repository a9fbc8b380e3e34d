#include "report/junit_file.hpp"

#include <cerrno>
#include <cstdio>

#include "mirrel/debugrepr/utf8.hpp"
#include "platform/thread_identity.hpp"
#include "report/report_formats.hpp"

namespace runner {
namespace {

// Beside the target, so that the rename stays on one file system; a name that no collector of
// "*.xml" picks up, unique to this process (the id of its first thread is no other live thread's
// or process's).
Expected<OpenFile, std::error_code> create_partial_file(const std::filesystem::path& target,
                                                        std::filesystem::path& partial) {
    const std::string stem = ".partial-" + std::to_string(current_os_thread_id());
    for (int attempt = 0;; ++attempt) {
        partial = target;
        partial += stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        auto file = create_for_writing(partial);
        // A name left behind by a process that died with the same id is passed over.
        if (file || file.reason() != std::errc::file_exists || attempt == 100) return file;
    }
}

}  // namespace

Expected<std::unique_ptr<JunitFile>, std::error_code> JunitFile::create(
    std::string_view path, const Options& options, std::string_view suite_name) {
    // A name that no file can have on this system (bytes that are not UTF-8, where paths are
    // UTF-16) is refused as the system refuses an invalid name.
    const std::optional<std::filesystem::path> target = debugrepr::path_from_utf8(path);
    if (!target) return unexpected(std::make_error_code(std::errc::invalid_argument));
    if (auto removed = remove_file(*target); !removed) return unexpected(removed.reason());
    std::filesystem::path partial;
    auto file = create_partial_file(*target, partial);
    if (!file) return unexpected(file.reason());
    std::unique_ptr<JunitFile> sink(
        new JunitFile(std::move(file).value(), std::move(partial), *target));
    const ReportContext context{sink->stream_, options, suite_name, false};
    sink->report_ = report_format(OutputFormat::junit).make_report(context);
    return sink;
}

void JunitFile::on_run_end(const RunEnd& end) {
    report_->on_run_end(end);
    finish_error_ = close_and_rename();
}

std::optional<std::error_code> JunitFile::close_and_rename() {
    stream_.flush();
    std::optional<std::error_code> error = stream_.error();
    errno = 0;
    if (std::fclose(file_.release()) != 0 && !error)
        error = std::error_code(errno ? errno : EIO, std::generic_category());
    if (!error) {
        if (auto renamed = replace_file(partial_, target_); !renamed) error = renamed.reason();
    }
    if (error) discard();
    partial_removed_on_crash_.reset();
    partial_.clear();
    return error;
}

void JunitFile::discard() {
    if (!partial_.empty()) (void)remove_file(partial_);
}

std::optional<std::error_code> JunitFile::write_error() const {
    if (finish_error_) return finish_error_;
    return report_->write_error();
}

// A run that never ended (an early stop) leaves no file.
JunitFile::~JunitFile() {
    file_.reset();
    discard();
}

}  // namespace runner
