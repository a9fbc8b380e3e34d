#include "engine_requests.hpp"

#include <cstdio>
#include <system_error>
#include <utility>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "options/decimal_number.hpp"
#include "platform/files.hpp"

namespace runner {
namespace {

std::variant<std::uint64_t, std::string> shard_number(const Environment& env,
                                                      std::string_view name) {
    const std::optional<std::string> value = env(name);
    if (!value) return std::string(name) + " is not set";
    const auto number = parse_decimal_u64(*value);
    if (const auto* reason = std::get_if<std::string_view>(&number)) {
        return std::string(name) + "=`" + debugrepr::escape_for_message(*value) +
               "` is not a number (" + std::string(*reason) + ")";
    }
    return std::get<std::uint64_t>(number);
}

// Opens and closes the file, creating it when needed; its content is never read.
void touch(const std::filesystem::path& path) {
    if (std::FILE* file = open_for_appending(path)) std::fclose(file);
}

}  // namespace

std::variant<std::optional<Shard>, std::string> shard_from_env(const Environment& env) {
    if (!env(protocol_env::total_shards)) return std::optional<Shard>();
    const auto total = shard_number(env, protocol_env::total_shards);
    if (const auto* message = std::get_if<std::string>(&total))
        return "invalid sharding: " + *message;
    const auto index = shard_number(env, protocol_env::shard_index);
    if (const auto* message = std::get_if<std::string>(&index))
        return "invalid sharding: " + *message;
    const Shard shard{std::get<std::uint64_t>(index), std::get<std::uint64_t>(total)};
    if (shard.total == 0) return std::string("invalid sharding: TEST_TOTAL_SHARDS is 0");
    if (shard.index >= shard.total) {
        return "invalid sharding: TEST_SHARD_INDEX " + std::to_string(shard.index) +
               " is not below TEST_TOTAL_SHARDS " + std::to_string(shard.total);
    }
    return std::optional<Shard>(shard);
}

void keep_shard(Selection& selection, const Shard& shard) {
    std::vector<SelectedTest> kept;
    const std::uint64_t size = selection.tests.size();
    for (std::uint64_t i = shard.index; i < size; i += shard.total) {
        kept.push_back(selection.tests[static_cast<std::size_t>(i)]);
        // The stride is added only when it stays below the end: with a total near the largest
        // number the sum would wrap round to an earlier position.
        if (size - i <= shard.total) break;
    }
    selection.filtered_out += selection.tests.size() - kept.size();
    selection.tests = std::move(kept);
}

void acknowledge_sharding(const Environment& env) {
    const auto path = env(protocol_env::shard_status_file);
    if (!path || path->empty()) return;
    if (const auto file = debugrepr::path_from_utf8(*path)) touch(*file);
}

PrematureExitMarker::PrematureExitMarker(const Environment& env) {
    const auto path = env(protocol_env::premature_exit_file);
    if (!path || path->empty()) return;
    // A name no file can have on this system is refused as the system refuses an invalid name.
    const std::optional<std::filesystem::path> file = debugrepr::path_from_utf8(*path);
    const std::error_code error =
        file ? create_new_file(*file) : std::make_error_code(std::errc::invalid_argument);
    if (error) {
        problem_ = "cannot create the premature-exit marker `" +
                   debugrepr::escape_for_message(*path) + "`: " + error.message();
        return;
    }
    created_ = *file;
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!created_) return;
    std::error_code ignored;
    std::filesystem::remove(*created_, ignored);
}

}  // namespace runner
