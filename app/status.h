// The run statuses: the tool's one answer to its caller.
#pragma once

#include "db/odbc.h"

namespace app {

// The statuses the tool decides itself. A statement that fails reports the
// driver's native error instead, and an unusual ODBC return code itself.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusUsage = 1;        // too few arguments, or no memory for the parameters
inline constexpr int kStatusNoStatement = 3;  // nothing to run in the statement file
inline constexpr int kStatusKeyRefused = 4;   // the key file is missing, unreadable or too open
inline constexpr int kStatusNoRow = 100;      // the statement matched no row
inline constexpr int kStatusFailed = -1;  // refused connection, or a failure without native error

// What a POSIX caller sees for a status whose low 8 bits would read as
// success or "no row" without being that.
inline constexpr int kExitStandIn = 255;

// The run status of an executed statement.
int StatementStatus(const db::Result& result);

// The process exit code for a run status: the whole status where the host
// passes 32 bits, else its low 8 bits unless they would lie.
int ExitCode(int status);

}  // namespace app
