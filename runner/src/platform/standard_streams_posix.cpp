#include "platform/standard_streams.hpp"

#include <csignal>

namespace runner {

// A reader that goes away is a failed write like any other, reported and not fatal.
void prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace runner
