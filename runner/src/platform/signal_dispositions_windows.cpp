#include "platform/signal_dispositions.hpp"

namespace runner {

// A Windows process inherits no signal dispositions from the one that started it, and has no
// signal mask.
void give_test_default_signals() {}

UnblockedSignals::UnblockedSignals() : before_{} {}
UnblockedSignals::~UnblockedSignals() = default;

}  // namespace runner
