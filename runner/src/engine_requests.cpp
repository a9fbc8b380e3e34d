#include "engine_requests.hpp"

#include <utility>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "platform/files.hpp"

namespace runner {

void acknowledge_sharding(const std::optional<std::string>& status_file) {
    if (!status_file || status_file->empty()) return;
    // Opened and closed, created when needed; its content is never read.
    if (const auto file = debugrepr::path_from_utf8(*status_file)) (void)open_for_appending(*file);
}

std::string describe(const MarkerProblem& problem) {
    return "cannot create the premature-exit marker `" +
           debugrepr::escape_for_message(problem.path) + "`: " + problem.error.message();
}

PrematureExitMarker::PrematureExitMarker(const std::optional<std::string>& path) {
    if (!path || path->empty()) return;
    // A name no file can have on this system is refused as the system refuses an invalid name.
    const std::optional<std::filesystem::path> file = debugrepr::path_from_utf8(*path);
    if (!file) {
        created_ =
            unexpected(MarkerProblem{*path, std::make_error_code(std::errc::invalid_argument)});
        return;
    }
    if (auto made = create_new_file(*file); !made) {
        created_ = unexpected(MarkerProblem{*path, made.reason()});
        return;
    }
    path_ = *file;
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!path_) return;
    std::error_code ignored;
    std::filesystem::remove(*path_, ignored);
}

}  // namespace runner
