#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runner/options.hpp"
#include "runner/source_location.hpp"

namespace runner {

// The thread-count variable held something other than a positive integer.
struct InvalidWorkerCount {
    std::string message;
    SourceLocation location;
};

struct WorkerCount {
    std::size_t count = 1;
    std::optional<InvalidWorkerCount> error;
};

// `--test-threads`, else the thread-count variable, else the processors this process may run on,
// else 1.
WorkerCount resolve_worker_count(const Options& options, const Environment& env);

// The processors available to this process (its affinity mask), or 0 when unknown.
std::size_t available_processors();

}  // namespace runner
