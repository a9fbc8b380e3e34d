#include "program_edges/standard_streams.hpp"

#include <signal.h>

namespace program_edges {
namespace {

void on_broken_pipe(int) {}

}  // namespace

// A reader that goes away is a failed write like any other, reported and not fatal. Caught
// rather than ignored: an ignored SIGPIPE would pass to every program a test starts, and a
// pipeline such as `yes | head -c 1` there would end in an error instead of quietly; a caught one
// is back at its default in whatever is executed.
void prepare_standard_streams() {
    struct sigaction action {};
    action.sa_handler = on_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace program_edges
