#pragma once

// The environment that distributed test engines set for a test program (Bazel's test protocol,
// which remote-execution services follow): run one shard of the tests, say that sharding was
// understood, and leave a marker file while the program runs so that a premature exit shows.
// Nothing here is read unless the variable is set.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "options/options.hpp"
#include "select/select.hpp"

namespace runner {

namespace protocol_env {
inline constexpr std::string_view total_shards = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view shard_index = "TEST_SHARD_INDEX";
inline constexpr std::string_view shard_status_file = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view premature_exit_file = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view xml_output_file = "XML_OUTPUT_FILE";
}  // namespace protocol_env

// As the variables give them: a total may be as large as the variable can say.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t total = 1;
};

// Absent when the total is unset; the message that stops the run when a value is unusable.
std::variant<std::optional<Shard>, std::string> shard_from_env(const Environment& env);

// Keeps the tests at positions index, index + total, ... of the selection (in registry order, so
// every test falls in exactly one shard whatever the engine does); the others count as filtered
// out.
void keep_shard(Selection& selection, const Shard& shard);

// Touches the shard status file, when one is asked for, to say that sharding was honoured.
void acknowledge_sharding(const Environment& env);

// The premature-exit marker: created when the program starts, removed when it ends normally. A
// crash or an exit from inside a test leaves it behind for the engine to see. Only a marker this
// object created is removed: whatever was at the path before (a directory, someone's file, a
// marker an earlier run left behind) stays, and is a problem, since the engine could not tell
// this run's end from it.
class PrematureExitMarker {
  public:
    explicit PrematureExitMarker(const Environment& env);
    ~PrematureExitMarker();
    PrematureExitMarker(const PrematureExitMarker&) = delete;
    PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;

    // The message that stops the run when a marker was asked for and could not be created.
    const std::optional<std::string>& problem() const { return problem_; }

  private:
    std::optional<std::filesystem::path> created_;
    std::optional<std::string> problem_;
};

}  // namespace runner
