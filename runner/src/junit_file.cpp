/*
 * Opens a file for a JUnit report and ties the file, its stream and the report written through it
 * into one object, which flushes and closes the file when destroyed.
 */
#include "junit_file.hpp"

#include <cerrno>
#include <cstring>

#include "debugrepr/utf8.hpp"
#include "platform/files.hpp"
#include "report_formats.hpp"

namespace runner {

std::variant<std::unique_ptr<JunitFile>, std::string> JunitFile::create(
    const std::filesystem::path& path, const Options& options, const Environment& env,
    std::string_view suite_name) {
    std::FILE* file = open_for_writing(path);
    if (file == nullptr) {
        return "cannot create the JUnit file " + debugrepr::utf8_from_path(path) + ": " + std::strerror(errno);
    }
    // The sink comes first because the report writes to the stream inside it.
    std::unique_ptr<JunitFile> sink(new JunitFile(file));
    const ReportContext context{sink->stream_, options, env, suite_name, false};
    sink->report_ = report_format(OutputFormat::junit).make_report(context);
    return sink;
}

JunitFile::~JunitFile() {
    // Text still held by the stream must reach file_ before it is closed.
    stream_.flush();
    std::fclose(file_);
}

}  // namespace runner
