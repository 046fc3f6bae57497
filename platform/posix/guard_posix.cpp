#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <thread>

#include "platform/guard_host.h"

namespace platform::host {
namespace {

sigset_t stopSignals;
void (*stopHandler)(int) = nullptr;
pthread_t stopThread;
std::atomic<bool> stopThreadStarted{false};

// Before the stop thread: nothing has been sent, so the signal's status is
// the outcome. After it, a thread that a driver started before the signals
// were blocked may still be the one the signal lands on: it goes on to the
// stop thread, which cancels.
void OnSignal(int sig) {
    if (stopThreadStarted.load()) {
        pthread_kill(stopThread, sig);
        return;
    }
    _exit(128 + sig);
}

void* WaitForStopRequests(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&stopSignals, &sig) == 0) stopHandler(128 + sig);
    }
}

}  // namespace

void HandleStopRequestsAtOnce(void (*onStop)(int status)) {
    stopHandler = onStop;
    sigemptyset(&stopSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // An ignored signal was the caller's choice (nohup, a background job
        // of a script): it stays ignored.
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&stopSignals, sig);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigfillset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

void StartStopThread() {
    // Blocked here, in the thread that runs the statement, and inherited by
    // every thread started from now: the signals wait for sigwait and
    // interrupt no driver call. A plain thread with nothing allocated for
    // it: a run may end before it starts.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&stopThread, &attr, WaitForStopRequests, nullptr) == 0)
        stopThreadStarted.store(true);
    pthread_attr_destroy(&attr);
}

void StartQuietThread(void (*run)()) {
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &old);
    std::thread(run).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace platform::host
