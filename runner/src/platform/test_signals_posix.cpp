#include "platform/test_signals.hpp"

#include <pthread.h>
#include <signal.h>

namespace runner {

// Of the dispositions only SIGPIPE's: it is the one the runner itself may have set to be ignored
// by the time a child exists, inherited through a fork. Other ignored signals came from whoever
// started the run (nohup's SIGHUP), which the runner respects for its tests as for itself.
void give_test_default_signals() {
    ::signal(SIGPIPE, SIG_DFL);
    unblock_signals_on_this_thread();
}

void unblock_signals_on_this_thread() {
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace runner
