// Standard output closed or full while /D traces: the exit status still
// tells what the database did, and with fd 1 closed the trace lands in no
// file that the run opens (the database file would be the first).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/fault_support.h"
#include "tests/faults/sqlite_job.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(BrokenStandardOutput, ExitStatusStillTellsTheOutcome) {
    struct Run {
        const char* section;
        int exitCode;
        const char* rows;
    };
    const Run runs[] = {
        {"SETSTATUS", 0, "1|815|a,2|0|b"},
        {"NOROW", 100, "1|0|a,2|0|b"},
        {"MISSING", 1, "1|0|a,2|0|b"},  // SQLite's native error for a missing table
    };
    const struct {
        const char* name;
        Streams streams;
    } modes[] = {
        {"stdout closed", Streams::kStdoutClosed},
        {"stdout full", Streams::kStdoutFull},
        {"stdout and stderr closed", Streams::kBothClosed},
    };
    for (const auto& mode : modes) {
        for (const Run& run : runs) {
            SqliteJob j;
            const Outcome r = RunWithStreams(ZandorexPath(), {run.section, "sys.ini", "815", "/D"},
                                             j.job.options, mode.streams);
            const std::string what = std::string(mode.name) + ", " + run.section;
            EXPECT_EQ(r.exitCode, run.exitCode) << what << "\n" << r.err;
            EXPECT_EQ(j.Rows(), run.rows) << what;
            EXPECT_EQ(j.Query("PRAGMA integrity_check"), "ok") << what;
            EXPECT_EQ(FileBytes(j.Path("test.db")).find("SQL-Statement"), std::string::npos)
                << what << ": the trace went into the database file";
            if (mode.streams != Streams::kBothClosed && run.exitCode == 1) {
                // The driver's words still reach standard error.
                EXPECT_NE(r.err.find("ODBC-Fehler"), std::string::npos) << what << ": " << r.err;
            }
        }
        // A refused connection: its status line cannot be written, its status stays.
        SqliteJob j;
        Connection c = j.conn;
        c.dsn = "zandorex_no_such_source";
        j.job.WriteSystemFile(c);
        const Outcome r = RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "1", "/D"},
                                         j.job.options, mode.streams);
        EXPECT_EQ(r.exitCode, 255) << mode.name;
    }
}

}  // namespace
