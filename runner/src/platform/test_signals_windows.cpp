#include "platform/test_signals.hpp"

namespace runner {

// A Windows process inherits no signal dispositions from the one that started it, and has no
// signal mask.
void give_test_default_signals() {}

void unblock_signals_on_this_thread() {}

}  // namespace runner
