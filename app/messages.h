// The lines for operators on standard error, in German like the trace.
#pragma once

#include <string>

#include "db/odbc.h"
#include "sysfile/key.h"

namespace app {

inline constexpr const char* kNoMemoryForParms = "Zu wenig Speicher fuer die Parameter\n";

// The one line (without line break) naming a key file that cannot be used;
// never its content. Empty when nothing is wrong.
std::string KeyMessage(const sysfile::KeyFile& keyFile);

// The one line (without line break) refusing a ZANDOREX_TIMEOUT value.
std::string TimeoutMessage(const std::string& value);

// SQLSTATE, native error and message on one line.
std::string DiagnosticLine(const db::Diagnostic& diagnostic);

}  // namespace app
