#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "platform/guard_host.h"

namespace platform::host {
namespace {

sigset_t stopSignals;

}  // namespace

void PrepareStopRequests() {
    sigemptyset(&stopSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // An ignored signal was the caller's choice (nohup, a background job
        // of a script); blocked, it would be queued and taken here after all.
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&stopSignals, sig);
    }
    // Blocked in this thread before any other starts: all inherit the mask,
    // so the signals wait for sigwait below and interrupt no driver call.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

void WaitForStopRequests(void (*onStop)(int status)) {
    for (;;) {
        int sig = 0;
        if (sigwait(&stopSignals, &sig) == 0) onStop(128 + sig);
    }
}

}  // namespace platform::host
