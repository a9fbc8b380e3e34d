#include "report_files.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

struct NamedFile {
    ReportFile role;
    std::string text;  // the path as given (UTF-8)
    // Nothing for a text that names no file this system can have: that path is refused where its
    // file is created.
    std::optional<fs::path> path;
};

fs::path normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// Whether two paths name one file: the same path once made absolute, its links resolved as far as
// it exists and its `.` and `..` taken away, or one file that exists under both (through a link or
// a hard link, even where resolving could not tell).
bool one_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Both exist and are one file; an error (one of them missing) says nothing either way.
    if (fs::equivalent(a, b, error)) return true;
    return normal(a) == normal(b);
}

void add_variable(std::vector<NamedFile>& files, ReportFile role,
                  const std::optional<std::string>& path) {
    if (path && !path->empty()) files.push_back({role, *path, debugrepr::path_from_utf8(*path)});
}

std::string_view role_name(ReportFile role) {
    switch (role) {
        case ReportFile::log_file:
            return "the log file";
        case ReportFile::junit_file:
            return "the JUnit file";
        case ReportFile::premature_exit_marker:
            return "the premature-exit marker";
        case ReportFile::shard_status_file:
            return "the shard status file";
    }
    return {};
}

// "--logfile `PATH`" or "VARIABLE=`PATH`": where the path came from, as it was written.
std::string given_as(ReportFile role, const std::string& path) {
    const std::string quoted = "`" + debugrepr::escape_for_message(path) + "`";
    switch (role) {
        case ReportFile::log_file:
            return "--logfile " + quoted;
        case ReportFile::junit_file:
            return std::string(variable_name(Variable::junit_file)) + "=" + quoted;
        case ReportFile::premature_exit_marker:
            return std::string(variable_name(Variable::premature_exit_file)) + "=" + quoted;
        case ReportFile::shard_status_file:
            return std::string(variable_name(Variable::shard_status_file)) + "=" + quoted;
    }
    return quoted;
}

}  // namespace

std::string describe(const SharedReportFile& shared) {
    return std::string(role_name(shared.first)) + " (" + given_as(shared.first, shared.first_path) +
           ") and " + std::string(role_name(shared.second)) + " (" +
           given_as(shared.second, shared.second_path) +
           ") are one file; each needs a file of its own";
}

Expected<void, SharedReportFile> report_files_apart(const Options& options) {
    const EnvironmentSettings& environment = options.environment;
    std::vector<NamedFile> files;
    if (options.logfile) {
        files.push_back(
            {ReportFile::log_file, debugrepr::utf8_from_path(*options.logfile), *options.logfile});
    }
    if (!options.list) add_variable(files, ReportFile::junit_file, environment.junit_file);
    add_variable(files, ReportFile::premature_exit_marker, environment.premature_exit_file);
    if (options.shard && options.shard->has_value()) {
        add_variable(files, ReportFile::shard_status_file, environment.shard_status_file);
    }

    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (files[i].path && files[j].path && one_file(*files[i].path, *files[j].path)) {
                return unexpected(
                    SharedReportFile{files[i].role, files[i].text, files[j].role, files[j].text});
            }
        }
    }
    return {};
}

}  // namespace runner
