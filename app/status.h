// The run statuses: the tool's one answer to its caller.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "db/odbc.h"

namespace app {

// The statuses the tool decides itself. A statement that fails reports the
// driver's native error instead, and an unusual ODBC return code itself.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusUsage = 1;        // too few arguments, a bad setting, or no memory
inline constexpr int kStatusNoStatement = 3;  // nothing to run in the statement file
// The key file is missing, unreadable or too open, or others may write the
// system file: the sealed connection data cannot be trusted.
inline constexpr int kStatusKeyRefused = 4;
inline constexpr int kStatusNoRow = 100;  // the statement matched no row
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

// What each status of a run means, as --help lists it, in German and in
// English; a meaning's line breaks continue it under itself.
enum class StatusHost { kAll, kPosix, kWindows };
struct StatusMeaning {
    const char* statuses;  // as the help shows them; nullptr: every other status
    StatusHost host;
    const char* german;
    const char* english;
};
inline constexpr StatusMeaning kRunStatusMeanings[] = {
    {"0", StatusHost::kAll, "ausgeführt", "applied"},
    {"100", StatusHost::kAll, "keine Zeile getroffen", "no row matched"},
    {"1", StatusHost::kAll,
     "falscher Aufruf, falsche Einstellung, kein Speicher für die Parameter;\n"
     "auch der native Fehler 1 (SQLite, psqlODBC)",
     "a wrong call, a bad setting, no memory for the parameters; also the\n"
     "native error 1 (SQLite, psqlODBC)"},
    {"3", StatusHost::kAll,
     "keine Anweisung (Anweisungsdatei, Sektion, SQL001), oder andere\n"
     "dürfen die Anweisungsdatei schreiben",
     "no statement (statement file, section, SQL001), or others may\n"
     "write the statement file"},
    {"4", StatusHost::kAll,
     "die Schlüsseldatei ist nicht verwendbar, oder andere dürfen die\n"
     "Systemdatei schreiben",
     "the key file cannot be used, or others may write the system file"},
    {"124", StatusHost::kAll, "angehalten an der Frist, nicht ausgeführt",
     "stopped at the deadline, not applied"},
    {"125", StatusHost::kAll, "Ergebnis unbekannt: die Zeilen prüfen",
     "outcome unknown: check the rows"},
    {"129/130/143", StatusHost::kPosix, "angehalten (SIGHUP/SIGINT/SIGTERM), nicht ausgeführt",
     "stopped (SIGHUP/SIGINT/SIGTERM), not applied"},
    {"129", StatusHost::kWindows,
     "angehalten (Konsolenfenster geschlossen, Herunterfahren), nicht\nausgefuehrt",
     "stopped (the console window closed, a shutdown), not applied"},
    {"130", StatusHost::kWindows, "angehalten (Strg+C, Strg+Pause), nicht ausgeführt",
     "stopped (Ctrl+C, Ctrl+Break), not applied"},
    {"255", StatusHost::kAll, "Verbindung abgelehnt oder anderer Fehler (-1)",
     "connection refused or another failure (-1)"},
    {"254", StatusHost::kAll, "SQL_INVALID_HANDLE (-2)", "SQL_INVALID_HANDLE (-2)"},
    {"99", StatusHost::kAll, "SQL_NEED_DATA", "SQL_NEED_DATA"},
    // As ExitCode gives it.
    {nullptr, StatusHost::kPosix,
     "der native Fehler der Datenbank, seine unteren 8 Bit (MariaDB 1054\n"
     "endet mit 30); einer, dessen 8 Bit wie 0, 100 oder ein Halt lesen, mit 255",
     "the database's native error, its low 8 bits (MariaDB 1054 exits\n"
     "as 30); one whose 8 bits read as 0, 100 or a stop exits as 255"},
    {nullptr, StatusHost::kWindows,
     "der native Fehler der Datenbank, ganz (MariaDB 1054 endet mit 1054);\n"
     "einer, der wie 0, 100 oder ein Halt läse, mit 255",
     "the database's native error, whole (MariaDB 1054 exits as 1054);\n"
     "one that would read as 0, 100 or a stop exits as 255"},
};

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
// Without a result for each statement, the driver's outcome stands, unless
// counted holds the rows the whole text changed as the database itself
// counted them: then a success is no row when that is 0 and each statement
// but transaction control is an UPDATE or DELETE.
int StatementStatus(const db::Result& result, int stopStatus = 0, bool batch = false,
                    std::span<const StatementKind> kinds = {},
                    std::optional<long long> counted = std::nullopt);

// The rows the statements touched; -1 unknown: the driver gave fewer
// results than the text holds statements (SQLite's runs a batch as one)
// and the database did not count them (counted).
long long RowsAffected(const db::Result& result, std::size_t statements,
                       std::optional<long long> counted = std::nullopt);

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
