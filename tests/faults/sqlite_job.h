// A job against SQLite through its real ODBC driver, set up the way the
// end-to-end tests set theirs up, for the fault tests that need no server.
#pragma once

#include <string>

#include "tests/e2e/e2e_job.h"

inline constexpr const char* kFaultStatements =
    "[SETSTATUS]\n"
    "SQL001=UPDATE auftrag SET status = $parm01\n"
    "SQL002=WHERE id = 1\n"
    "\n"
    "[NOROW]\n"
    "SQL001=UPDATE auftrag SET status = 1 WHERE id = 99\n"
    "\n"
    "[MISSING]\n"
    "SQL001=UPDATE fehlt SET status = 1\n";

// The secrets of every job here: none of them may show anywhere.
inline constexpr const char* kFaultPassword = "Fault-Passwort-0815";
inline constexpr const char* kJobKey = "e2e-Schluessel-4711";  // the key Job writes

class SqliteJob {
public:
    SqliteJob() {
        job.WriteSystemFile(conn);
        job.WriteStatementFile("SQLITE", kFaultStatements);
        ApplyEnvironment(WriteOdbcIni(job.dir()));
        Probe(kSqliteDsn, "", "")
            .Exec({"CREATE TABLE auftrag (id INTEGER PRIMARY KEY, status INTEGER, name TEXT)",
                   "INSERT INTO auftrag VALUES (1, 0, 'a'), (2, 0, 'b')"});
    }
    std::string Query(const std::string& sql) { return Probe(kSqliteDsn, "", "").Query(sql); }
    std::string Rows() { return Query("SELECT id, status, name FROM auftrag ORDER BY id"); }
    std::string Path(const std::string& name) const { return job.dir() + "/" + name; }

    Job job;
    Connection conn{"SQLITE", kSqliteDsn, "zx_user", kFaultPassword};
};
