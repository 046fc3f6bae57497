// The host's half of the guard: where stop requests come from.
#pragma once

namespace platform::host {

// Called once, before any other thread exists. Until StartStopThread a stop
// request ends the process at once through onStop, which the guard then
// answers with 128 + signal: nothing has been sent yet. No thread waits for
// stop requests until there is a statement to cancel, since a second thread
// puts every later C library call of the driver on its locked paths.
void HandleStopRequestsAtOnce(void (*onStop)(int status));

// From now on each stop request reaches onStop on a thread that takes them
// alone, status 128 + signal number (on Windows the signal that stands for
// the console event). Called once.
void StartStopThread();

// Starts a detached thread that never takes a stop request itself.
void StartQuietThread(void (*run)());

}  // namespace platform::host
