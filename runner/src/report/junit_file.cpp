#include "report/junit_file.hpp"

#include <cerrno>
#include <cstring>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "platform/files.hpp"
#include "report/report_formats.hpp"

namespace runner {

std::variant<std::unique_ptr<JunitFile>, std::string> JunitFile::create(
    std::string_view path, const Options& options, const Environment& env,
    std::string_view suite_name) {
    // A name that no file can have on this system (bytes that are not UTF-8, where paths are
    // UTF-16) is refused as the system refuses an invalid name.
    const std::optional<std::filesystem::path> file_path = debugrepr::path_from_utf8(path);
    errno = EINVAL;
    std::FILE* file = file_path ? open_for_writing(*file_path) : nullptr;
    if (file == nullptr) {
        return "cannot create the JUnit file `" + debugrepr::escape_for_message(path) +
               "`: " + std::strerror(errno);
    }
    std::unique_ptr<JunitFile> sink(new JunitFile(file));
    const ReportContext context{sink->stream_, options, env, suite_name, false};
    sink->report_ = report_format(OutputFormat::junit).make_report(context);
    return sink;
}

JunitFile::~JunitFile() {
    stream_.flush();
    std::fclose(file_);
}

}  // namespace runner
