// The host's half of the guard: where stop requests come from.
#pragma once

namespace platform::host {

// Called once, before any other thread exists: holds the stop requests back
// for WaitForStopRequests.
void PrepareStopRequests();

// On a thread of its own: calls onStop(status) for each stop request, status
// 128 + signal number (on Windows the signal that stands for the console
// event). Returns at once where the host calls back by itself.
void WaitForStopRequests(void (*onStop)(int status));

}  // namespace platform::host
