// Driver settings that write what a connection sends to files anyone may
// find: psqlODBC's CommLog and Debug, the driver manager's Trace. Read
// through the driver manager's own profile calls, so that they are the files
// and sections it reads.
//
// As measured (psqlODBC 13.02, unixODBC 2.3.11), each file created with
// mode 0666 less the umask, 0644 under the usual 022:
// - psqlODBC Debug: <Logdir>/mylog_<program><user><pid>.log; CommLog:
//   <Logdir>/psqlodbc_<program><user><pid>.log. Set in the data source's
//   section of odbc.ini, both write the connect line with password='...'
//   and every statement after it. Set in odbcinst.ini they log only while
//   no connection's own settings (0 unless the data source says otherwise)
//   are in force: the driver's start and PQfinish lines, no password.
//   psqlODBC reads that section by its library, [PostgreSQL Unicode]
//   (psqlodbcw) or [PostgreSQL ANSI] (psqlodbca), whatever the data
//   source's Driver= names; Logdir is read there only, else /tmp (C:\ on
//   Windows).
// - unixODBC Trace (odbcinst.ini [ODBC]): TraceFile, else /tmp/sql.log;
//   every call with its texts and values, the password as asterisks.
#pragma once

#include <string>
#include <vector>

namespace db {

// A data source's driver as the driver manager resolves it at connect, read
// without connecting: Driver= of the data source (odbc.ini, the user's before
// the system's; the registry on Windows), then that driver's library
// (odbcinst.ini; a Driver= that is a path is the library itself).
struct DataSourceDriver {
    std::string driver;   // Driver= as written; empty: no data source names one
    std::string library;  // empty: no installed driver has that name
    // The database the driver is made for, as its SQL_DBMS_NAME names it
    // ("PostgreSQL", "MariaDB", "MySQL", "SQLite"), by its library's file
    // name or else its own name; empty when neither tells.
    std::string dbmsName;
};

DataSourceDriver DriverOf(const std::string& dataSource);

// Whether Driver= names a library's path rather than an installed driver.
bool IsLibraryPath(const std::string& driver);

struct LoggingSetting {
    std::string file;     // odbc.ini or odbcinst.ini (on Windows their registry keys)
    std::string section;  // the data source, its driver, or ODBC
    std::string key;      // CommLog, Debug or Trace
    // The file it writes, as a pattern (<program>, <user>, <pid> stand for
    // the program's name, the user's and the process id); empty when the
    // data source's driver is not one known to read the setting.
    std::string logFile;
    bool writesPassword = false;
};

// The settings that are on for the data source, for its driver, and for
// the driver manager (odbcinst.ini [ODBC] Trace); none on Windows' own
// tracing, which no file holds.
std::vector<LoggingSetting> LoggingSettingsOn(const std::string& dataSource);

}  // namespace db
