// The host's half of the guard: where stop requests come from.
#pragma once

namespace platform::host {

// Makes the host's stop requests call onStop(status) on a thread of their
// own, with status 128 + signal number (Windows: the signal that stands for
// the console event). Called once, before any other thread exists.
void WatchStopRequests(void (*onStop)(int status));

}  // namespace platform::host
