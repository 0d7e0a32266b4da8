#pragma once

#include <pthread.h>

#include <csignal>

namespace pallad::demo {

// The demo's servers run until a signal ends them. SIGTERM and SIGINT are
// blocked from construction on, so that the server threads started after it
// inherit the block and only wait() takes the signal.
class EndingSignals {
public:
    EndingSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    }

    void wait() const {
        int signal = 0;
        sigwait(&signals_, &signal);
    }

private:
    sigset_t signals_;
};

}  // namespace pallad::demo
