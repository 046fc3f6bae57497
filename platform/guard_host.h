// The host's half of the guard: where stop requests come from.
#pragma once

namespace platform::host {

// Called once, before any other thread exists. From then on onStop(status)
// is called for each stop request, on a thread of the host's or of its own,
// status 128 + signal number (on Windows the signal that stands for the
// console event).
void StartStopRequests(void (*onStop)(int status));

}  // namespace platform::host
