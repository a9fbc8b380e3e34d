#include "platform/signal_dispositions.hpp"

#include <pthread.h>
#include <signal.h>

namespace runner {

// Of the dispositions only SIGPIPE's: it is the one the runner itself may have set to be ignored
// by the time a child exists, inherited through a fork. Other ignored signals came from whoever
// started the run (nohup's SIGHUP), which the runner respects for its tests as for itself.
static_assert(sizeof(sigset_t) <= 128);

void give_test_default_signals() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

UnblockedSignals::UnblockedSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, reinterpret_cast<sigset_t*>(before_));
}

UnblockedSignals::~UnblockedSignals() {
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_), nullptr);
}

}  // namespace runner
