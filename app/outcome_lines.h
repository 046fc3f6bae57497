// The lines of a run's end: a stop, an outcome unknown, a failure without
// the driver's words, and the refusals before a run starts (a bad
// ZANDOREX_TIMEOUT, no memory for the parameters).
#pragma once

#include <cstddef>
#include <string>

namespace app {

std::string NoMemoryForParmsMessage();

// Memory ran out: before anything was sent, while the statement was with the
// database (whether it was applied is unknown), or once its outcome was known.
enum class NoMemoryAt { kBeforeSending, kWhileSent, kAfterOutcome };
std::string NoMemoryMessage(NoMemoryAt when);

// The one line (without line break) refusing a ZANDOREX_TIMEOUT value.
std::string TimeoutMessage(const std::string& value);
// The same for ZANDOREX_CONNECT_WAIT.
std::string ConnectWaitMessage(const std::string& value);

// A stop while the connect is under way.
std::string StopWhileConnectingMessage(int status);

// A run that ended with status, where no diagnostic said why: a stop, the
// outcome unknown, or a failure the driver gave no words for.
std::string StopMessage(int status);
// consoleEvents: in the words of the Windows console (see
// platform::StopsAreConsoleEvents), as the host above does by itself.
std::string StopMessage(int status, bool consoleEvents);

// The driver counts other markers than were bound: not run.
std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted);
// Why the outcome of a sent statement is unknown.
std::string LostConnectionMessage();
// The driver said "still executing" of a call that is not asynchronous.
std::string StillExecutingMessage();
std::string StoppedBatchMessage();

// A connection lost after the statement was sent, as the database told it
// on a connect again: committed by the run's COMMIT, or rolled back.
std::string LostAfterCommitMessage();
std::string LostBeforeCommitMessage();
// Why the database could not tell.
enum class Unresolved {
    kNoConnection,  // the connect again failed
    kOtherServer,   // the server restarted or failed over since the statement
    kEndRefused,    // the old session could not be ended
    kAskRefused,    // the transaction's status could not be asked
    kStillRunning,  // still in progress when the time was up
    kNoCommitSent,  // committed, but by no COMMIT of the run's
};
std::string UnresolvedMessage(Unresolved why);

}  // namespace app
