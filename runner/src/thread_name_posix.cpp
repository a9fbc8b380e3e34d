#include <pthread.h>

#include <string>

#include "thread_name.hpp"

namespace runner {

void name_this_thread(std::string_view name) {
    // The kernel keeps at most 15 bytes of a thread name; cut on a character boundary.
    constexpr std::size_t limit = 15;
    std::size_t end = name.size();
    if (end > limit) {
        end = limit;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    }
    pthread_setname_np(pthread_self(), std::string(name.substr(0, end)).c_str());
}

}  // namespace runner
