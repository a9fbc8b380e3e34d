#include "report/junit_file.hpp"

#include <cerrno>
#include <cstring>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "platform/files.hpp"
#include "platform/thread_identity.hpp"
#include "report/report_formats.hpp"

namespace runner {
namespace {

// Beside the target, so that the rename stays on one file system; a name that no collector of
// "*.xml" picks up, unique to this process (the id of its first thread is no other live thread's
// or process's).
std::FILE* create_partial_file(const std::filesystem::path& target,
                               std::filesystem::path& partial) {
    const std::string stem = ".partial-" + std::to_string(current_os_thread_id());
    for (int attempt = 0;; ++attempt) {
        partial = target;
        partial += stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        std::FILE* file = create_for_writing(partial);
        // A name left behind by a process that died with the same id is passed over.
        if (file != nullptr || errno != EEXIST || attempt == 100) return file;
    }
}

}  // namespace

std::variant<std::unique_ptr<JunitFile>, std::string> JunitFile::create(
    std::string_view path, const Options& options, const Environment& env,
    std::string_view suite_name) {
    auto failed = [&](const std::string& reason) {
        return "cannot create the JUnit file `" + debugrepr::escape_for_message(path) +
               "`: " + reason;
    };
    // A name that no file can have on this system (bytes that are not UTF-8, where paths are
    // UTF-16) is refused as the system refuses an invalid name.
    const std::optional<std::filesystem::path> target = debugrepr::path_from_utf8(path);
    if (!target) return failed(std::strerror(EINVAL));
    if (const std::error_code error = remove_file(*target)) return failed(error.message());
    std::filesystem::path partial;
    std::FILE* file = create_partial_file(*target, partial);
    if (file == nullptr) return failed(std::strerror(errno));
    std::unique_ptr<JunitFile> sink(new JunitFile(file, std::move(partial), *target));
    const ReportContext context{sink->stream_, options, env, suite_name, false};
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
    if (std::fclose(file_) != 0 && !error)
        error = std::error_code(errno ? errno : EIO, std::generic_category());
    file_ = nullptr;
    if (!error) {
        if (const std::error_code renamed = replace_file(partial_, target_)) error = renamed;
    }
    if (error) discard();
    partial_removed_on_crash_.reset();
    partial_.clear();
    return error;
}

void JunitFile::discard() {
    if (!partial_.empty()) remove_file(partial_);
}

std::optional<std::error_code> JunitFile::write_error() const {
    if (finish_error_) return finish_error_;
    return report_->write_error();
}

// A run that never ended (an early stop) leaves no file.
JunitFile::~JunitFile() {
    if (file_ != nullptr) std::fclose(file_);
    discard();
}

}  // namespace runner
