// Driver settings that write what a connection sends, the password and the
// bound values among it, to files anyone may find: psqlODBC's CommLog and
// Debug, the driver manager's Trace. Read through the driver manager's own
// profile calls, so that they are the files and sections it reads.
#pragma once

#include <string>
#include <vector>

namespace db {

struct LoggingSetting {
    std::string file;     // odbc.ini or odbcinst.ini
    std::string section;  // the data source, its driver, or ODBC
    std::string key;      // CommLog, Debug or Trace
};

// The settings that are on for the data source, for its driver, and for
// the driver manager (odbcinst.ini [ODBC] Trace); none on Windows' own
// tracing, which no file holds.
std::vector<LoggingSetting> LoggingSettingsOn(const std::string& dataSource);

}  // namespace db
