// The lines for operators on standard error, in German like the trace.
#pragma once

#include <string>

#include "db/odbc.h"
#include "sysfile/key.h"

namespace app {

inline constexpr const char* kNoMemoryForParms = "Zu wenig Speicher fuer die Parameter\n";

// Why the key file was refused; names the file, never its content.
std::string KeyMessage(const sysfile::KeyFile& key);

// SQLSTATE, native error and message on one line.
std::string DiagnosticLine(const db::Diagnostic& diagnostic);

}  // namespace app
