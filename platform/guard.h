// The guard of a run: the host's stop requests (SIGINT, SIGTERM, SIGHUP; on
// Windows Ctrl-C, Ctrl-Break and the console closing) and the deadline turn
// into a cancel of the statement under way, and into an exit status that says
// what happened in the database. The process ends from here only where the
// outcome is known, or where nobody answers a cancel.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

struct GuardSettings {
    std::optional<std::chrono::seconds> limit;  // none: no deadline
    std::chrono::milliseconds grace{5000};      // how long a cancelled call may take to return
    int deadlineStatus = 124;                   // exit code: stopped at the deadline
    int unknownStatus = 125;                    // exit code: nobody answered the cancel
};

// Starts the guard. Called once, before any other thread exists. Until
// BeginCancellable a stop request ends the run at once (on POSIX from a
// signal handler: no thread is needed while there is nothing to cancel). A
// stop signal that the caller left ignored (nohup) stays ignored.
void StartGuard(const GuardSettings& settings);

// Whole seconds to the deadline, rounded up and at least 1; none without a
// deadline. For the drivers' own timeout attributes, which count from when
// they are set and so can only fire at or after the deadline.
std::optional<long> SecondsToDeadline();

// The status of the stop requested so far: 128 + signal, the deadline status
// once the deadline has passed, or 0 when nothing asked the run to stop.
int StopStatus();

// From here the statement runs, and a thread of the guard's takes the stop
// requests (on POSIX they are blocked in this thread and every later one):
// a first stop request calls cancel
// from another thread (and again every so often, since a cancel that reaches
// the driver before the statement started is lost) and gives it the grace
// time; a second request, or the grace time running out, ends the process
// with the unknown status. Before this call a stop request ends the process
// at once with its own status: nothing has been sent.
void BeginCancellable(std::function<void()> cancel);

// The run's outcome is known: from now a stop request or the deadline ends
// the process at once with exitCode. Waits (at most the grace time) until no
// cancel is in progress; false when one still is, and the handles it uses
// must not be freed.
bool EndGuarded(int exitCode);

// Ends the process with the exit code at once, without running destructors
// or exit handlers (a thread may still be inside the driver).
[[noreturn]] void ExitAtOnce(int exitCode);

}  // namespace platform
