// Stop requests from the host: SIGINT, SIGTERM and SIGHUP on POSIX; on
// Windows Ctrl-C, Ctrl-Break and the console going away. What a request
// means for the run is for the caller to decide.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace platform {

enum class StopRequest {
    kTimeUp,     // none came before the time given
    kInterrupt,  // SIGINT; Ctrl-C or Ctrl-Break
    kTerminate,  // SIGTERM
    kHangUp,     // SIGHUP; the console closing, shutdown
};

// Holds the stop requests back for WaitForStop. Called once, before any
// other thread exists, so that every later thread (a driver's too) inherits
// it and no driver call is interrupted. A request the caller left ignored
// (nohup) stays ignored.
void BlockStopRequests();

// The next stop request, or kTimeUp once until has passed
// (time_point::max(): no limit). Called from one thread only.
StopRequest WaitForStop(std::chrono::steady_clock::time_point until);

enum class StandardStream { kOutput, kError };

// Writes bytes to the stream's descriptor (handle) itself: no stdio, so no
// lock that another thread stuck in a write may hold. What is not written
// by until is abandoned: on POSIX each write waits for room first (poll),
// on Windows the write runs on a thread of its own that is left behind.
void WriteUnbuffered(StandardStream stream, std::string_view bytes,
                     std::chrono::steady_clock::time_point until);

#ifdef _WIN32
// What a console control event (CTRL_C_EVENT...) asks of the run; nullopt:
// nothing, the event is taken as handled (CTRL_LOGOFF_EVENT comes for any
// user's logoff, not saying whose) or is left to the next handler.
std::optional<StopRequest> ConsoleEventRequest(unsigned long event);
#endif

}  // namespace platform
