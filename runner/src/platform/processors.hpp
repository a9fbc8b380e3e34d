#pragma once

#include <cstddef>

namespace runner {

// The processors this process may run on (its affinity mask), or 0 when unknown.
std::size_t available_processors();

}  // namespace runner
