#include <pthread.h>

#include <string>

#include "mirrel/debugrepr/utf8.hpp"
#include "platform/thread_name.hpp"

namespace runner {

void name_this_thread(std::string_view name) {
    // The kernel keeps at most 15 bytes of a thread name; cut on a character boundary.
    constexpr std::size_t limit = 15;
    const std::size_t end = debugrepr::char_boundary_at_or_before(name, limit);
    pthread_setname_np(pthread_self(), std::string(name.substr(0, end)).c_str());
}

}  // namespace runner
