#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "platform/guard_host.h"

namespace platform::host {
namespace {

sigset_t stopSignals;
void (*stopHandler)(int) = nullptr;

void* WaitForStopRequests(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&stopSignals, &sig) == 0) stopHandler(128 + sig);
    }
}

}  // namespace

void StartStopRequests(void (*onStop)(int status)) {
    stopHandler = onStop;
    sigemptyset(&stopSignals);
    bool any = false;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // An ignored signal was the caller's choice (nohup, a background job
        // of a script); blocked, it would be queued and taken here after all.
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&stopSignals, sig);
        any = true;
    }
    if (!any) return;
    // Blocked in this thread before any other starts: all inherit the mask,
    // so the signals wait for sigwait and interrupt no driver call. A plain
    // thread with nothing allocated for it: a run may end before it starts.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attr, WaitForStopRequests, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace platform::host
