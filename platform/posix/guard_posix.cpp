#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/guard_host.h"

namespace platform::host {

void WatchStopRequests(void (*onStop)(int status)) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // An ignored signal was the caller's choice (nohup, a background job
        // of a script); blocked, it would be queued and taken here after all.
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    // Blocked in this thread before any other starts: all inherit the mask,
    // so the signals wait for sigwait below and interrupt no driver call.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, onStop] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0) onStop(128 + sig);
        }
    }).detach();
}

}  // namespace platform::host
