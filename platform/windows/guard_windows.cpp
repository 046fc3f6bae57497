#include <windows.h>

#include <thread>

#include "platform/guard_host.h"

namespace platform::host {
namespace {

void (*stopHandler)(int) = nullptr;

// The status a POSIX caller knows for the same request: Ctrl-C and
// Ctrl-Break interrupt (SIGINT, 130), the console going away hangs up
// (SIGHUP, 129).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopHandler(128 + 2);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopHandler(128 + 1);
            // Windows ends the process as soon as this returns: wait for the
            // guard to end it with the outcome (it does within the grace time,
            // before Windows gives up waiting).
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Windows runs the handler on a thread of its own, from the start.
void HandleStopRequestsAtOnce(void (*onStop)(int status)) {
    stopHandler = onStop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StartStopThread() {}

void StartQuietThread(void (*run)()) {
    std::thread(run).detach();
}

}  // namespace platform::host
