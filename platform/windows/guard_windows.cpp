#include <windows.h>

#include <atomic>
#include <chrono>
#include <string_view>

#include "platform/guard.h"

namespace platform {
namespace {

// One count per console event, so that two quick ones are two requests.
HANDLE requests = nullptr;
std::atomic<StopRequest> lastRequest{StopRequest::kInterrupt};

void Post(StopRequest request) {
    lastRequest.store(request);
    ReleaseSemaphore(requests, 1, nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const std::optional<StopRequest> request = ConsoleEventRequest(event);
    // A logoff taken as handled: the default handler would end the run.
    if (!request) return event == CTRL_LOGOFF_EVENT;
    Post(*request);
    if (*request == StopRequest::kHangUp) {
        // Windows ends the process as soon as this returns: wait for the
        // watcher to end it with the outcome (it does within the grace
        // time, before Windows gives up waiting).
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

// Ctrl-C and Ctrl-Break interrupt, as SIGINT does; the console going away
// hangs up, as SIGHUP does. A logoff is any user's, not necessarily ours: a
// run of a scheduled task must not stop when someone logs off the console.
std::optional<StopRequest> ConsoleEventRequest(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return StopRequest::kInterrupt;
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return StopRequest::kHangUp;
        default:
            return std::nullopt;
    }
}

// Windows runs the handler on a thread of its own; nothing is interrupted.
void BlockStopRequests() {
    requests = CreateSemaphoreA(nullptr, 0, 1 << 16, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopRequest WaitForStop(std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        DWORD wait = INFINITE;
        if (until != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return StopRequest::kTimeUp;
            // Below INFINITE; a longer wait is taken in several.
            wait = static_cast<DWORD>(left < 0x7fffffff ? left : 0x7fffffff);
        }
        if (WaitForSingleObject(requests, wait) == WAIT_OBJECT_0) return lastRequest.load();
    }
}

namespace {

struct Unbuffered {
    HANDLE handle;
    std::string_view bytes;
};

DWORD WINAPI WriteAll(void* argument) {
    auto* write = static_cast<Unbuffered*>(argument);
    while (!write->bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(write->handle, write->bytes.data(), static_cast<DWORD>(write->bytes.size()),
                       &written, nullptr) ||
            written == 0)
            break;
        write->bytes.remove_prefix(written);
    }
    return 0;
}

}  // namespace

// A pipe cannot be asked for room: the write goes on a thread of its own,
// which the process leaves behind when it is not done by until.
void WriteUnbuffered(StandardStream stream, std::string_view bytes,
                     std::chrono::steady_clock::time_point until) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (bytes.empty() || handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    // Static, one per stream: a writer left behind still reads its own while
    // the process ends.
    static Unbuffered writes[2];
    Unbuffered& write = writes[stream == StandardStream::kOutput ? 0 : 1];
    write = {handle, bytes};
    const HANDLE writer = CreateThread(nullptr, 0, WriteAll, &write, 0, nullptr);
    if (writer == nullptr) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    WaitForSingleObject(writer, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
    CloseHandle(writer);
}

}  // namespace platform
