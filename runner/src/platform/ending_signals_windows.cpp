// On Windows a console's Ctrl+C ends the process, and the job objects that hold a run's children
// end them with it; there is no handler to install.

#include <cstdlib>

#include "platform/ending_signals.hpp"

namespace runner::ending_signals {

Handled::Handled(BeforeEnding) : outermost_(true) {}
Handled::~Handled() = default;

void defer_to(int) {}

int pending() {
    return 0;
}

void end_now(int signal) {
    std::_Exit(128 + signal);
}

}  // namespace runner::ending_signals
