/*
 * Settles how many workers to run by trying sources in order of precedence; a malformed variable
 * ends the search with count 0 and an error instead of falling through to the processors.
 */
#include "worker_count.hpp"

#include <charconv>
#include <thread>

#include <sched.h>

namespace runner {
namespace {

std::optional<std::size_t> positive_integer(const std::string& text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts no leading blank or sign and reports overflow in error, and stop != end
    // refuses a tail, so " 4", "+4" and "4x" all give nullopt.
    if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    // This may also return 0, which resolve_worker_count turns into 1.
    return std::thread::hardware_concurrency();
}

WorkerCount resolve_worker_count(const Options& options, const Environment& env) {
    if (options.test_threads) return {*options.test_threads, std::nullopt};
    if (const std::optional<std::string> value = env(env::test_threads)) {
        if (const std::optional<std::size_t> count = positive_integer(*value)) return {*count, {}};
        return {0, InvalidWorkerCount{std::string(env::test_threads) + " is `" + *value +
                                          "`, should be a positive integer.",
                                      SourceLocation::current()}};
    }
    const std::size_t processors = available_processors();
    return {processors > 0 ? processors : 1, std::nullopt};
}

}  // namespace runner
