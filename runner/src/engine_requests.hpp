#pragma once

// The files that distributed test engines name for a test program (Bazel's test protocol, which
// remote-execution services follow): say that sharding was understood, and leave a marker file
// while the program runs so that a premature exit shows. The shard itself is selection's; the
// variables are read by the options stage.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/expected.hpp"

namespace runner {

// Touches the shard status file, when one is named, to say that sharding was honoured.
void acknowledge_sharding(const std::optional<std::string>& status_file);

// Why the premature-exit marker could not be created: its path as given and the system's error.
struct MarkerProblem {
    std::string path;
    std::error_code error;
};

// "cannot create the premature-exit marker `PATH`: REASON"
std::string describe(const MarkerProblem& problem);

// The premature-exit marker: created when the program starts, removed when it ends normally. A
// crash or an exit from inside a test leaves it behind for the engine to see. Only a marker this
// object created is removed: whatever was at the path before (a directory, someone's file, a
// marker an earlier run left behind) stays, and is a problem, since the engine could not tell
// this run's end from it.
class PrematureExitMarker {
  public:
    // `path` as the environment gives it (UTF-8); nothing is created when it is absent or empty.
    explicit PrematureExitMarker(const std::optional<std::string>& path);
    ~PrematureExitMarker();
    PrematureExitMarker(const PrematureExitMarker&) = delete;
    PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;

    // Why a marker that was asked for could not be created; a success otherwise.
    const Expected<void, MarkerProblem>& created() const { return created_; }

  private:
    std::optional<std::filesystem::path> path_;
    Expected<void, MarkerProblem> created_;
};

}  // namespace runner
