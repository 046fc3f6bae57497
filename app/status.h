// The run statuses: the tool's one answer to its caller.
#pragma once

#include <cstddef>
#include <span>

#include "db/odbc.h"

namespace app {

// The statuses the tool decides itself. A statement that fails reports the
// driver's native error instead, and an unusual ODBC return code itself.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusUsage = 1;        // too few arguments, a bad setting, or no memory
inline constexpr int kStatusNoStatement = 3;  // nothing to run in the statement file
inline constexpr int kStatusKeyRefused = 4;   // the key file is missing, unreadable or too open
inline constexpr int kStatusNoRow = 100;      // the statement matched no row
inline constexpr int kStatusFailed = -1;  // refused connection, or a failure without native error

// A run stopped before its statement was applied: at the deadline of
// ZANDOREX_TIMEOUT (the status timeout(1) gives, so a caller that wrapped
// the tool in timeout has its test still hold), or by a signal, as a shell reports a
// process killed by it (128 + signal: 129 SIGHUP, 130 SIGINT, 143 SIGTERM).
inline constexpr int kStatusDeadline = 124;
inline constexpr int kStatusSignalBase = 128;
inline constexpr int kStatusHangUp = kStatusSignalBase + 1;
inline constexpr int kStatusInterrupt = kStatusSignalBase + 2;
inline constexpr int kStatusTerminate = kStatusSignalBase + 15;
// Stopped, but the driver did not answer the cancel in time, or a batch had
// applied part of itself: the one status after which the row may still change.
// timeout(1) gives 125 when it fails itself: to a caller either is "look".
inline constexpr int kStatusUnknown = 125;

// What shells give when they cannot run a command, or cannot find it: no
// status of ours may read as these.
inline constexpr int kShellCannotExecute = 126;
inline constexpr int kShellNotFound = 127;

// What a POSIX caller sees for a status whose low 8 bits would read as one
// of the statuses above without being it.
inline constexpr int kExitStandIn = 255;

// zandorex-check's statuses; a stop ends it with the run's stop statuses.
inline constexpr int kCheckAllPassed = 0;  // also for --help and --version
inline constexpr int kCheckUsage = 1;      // wrong arguments, or a bad ZANDOREX_TIMEOUT
inline constexpr int kCheckFailed = 2;     // a check failed, or the report could not be written

// zandorex-seal's statuses.
inline constexpr int kSealOk = 0;
inline constexpr int kSealOutput = 1;  // the output could not be written or put in place
inline constexpr int kSealUsage = 2;   // wrong arguments, or an input it does not seal
inline constexpr int kSealKey = 4;     // a key file that cannot be used, or a key that does not fit

// What a statement of the text is to the "no row" rule.
enum class StatementKind {
    kOther,
    kControl,        // transaction control: it changes no row, so says nothing of them
    kSearchedChange  // an UPDATE or DELETE: a row count of 0 is no row, on every driver
};

// The run status of an executed statement. stopStatus: the stop requested
// while it ran (a signal's or the deadline's status), or 0. batch: the text
// holds more than one statement, so a stop may have come after a part of
// it was committed, whatever the driver said. kinds: those of the text's
// statements, in order; a success is no row when each statement but
// transaction control matched none, where a driver says so only by a row
// count of 0 (MariaDB's, and every driver's after a batch's first result).
// Without a result for each statement, the driver's outcome stands.
int StatementStatus(const db::Result& result, int stopStatus = 0, bool batch = false,
                    std::span<const StatementKind> kinds = {});

// The rows the statements touched; -1 unknown: the driver gave fewer
// results than the text holds statements (SQLite's runs a batch as one).
long long RowsAffected(const db::Result& result, std::size_t statements);

// The database's connection went while it had the statement (SQLSTATE class
// 08 after the text was sent): whether it was applied nobody knows.
bool LostAfterSending(const db::Result& result);

// Whether status is one a stop ends the run with: the deadline, a signal,
// or the outcome unknown.
bool IsStopStatus(int status);

// The process exit code for a run status: a status of 0 or more whole where
// the host passes 32 bits, else (and a negative one everywhere) its low 8
// bits unless they would lie: -1 exits as 255.
int ExitCode(int status);

}  // namespace app
