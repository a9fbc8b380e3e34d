#pragma once

#include <string_view>

namespace runner {

// Names the calling thread after its test, as far as the system keeps names (debuggers, `ps`).
void name_this_thread(std::string_view name);

}  // namespace runner
