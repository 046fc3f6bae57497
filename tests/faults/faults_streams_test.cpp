// Standard output closed or full while /D traces: the exit status still
// tells what the database did, and with fd 1 closed the trace lands in no
// file that the run opens (the database file would be the first).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
        // Without a guard, SIGPIPE ends the run after the update (exit 141).
        {"stdout a pipe nobody reads", Streams::kStdoutBrokenPipe},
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

// The check's lines are its answer: written nowhere, the check failed.
TEST(BrokenStandardOutput, CheckFailsWhenItsLinesCannotBeWritten) {
    SqliteJob j;
    for (const Streams streams : {Streams::kStdoutClosed, Streams::kStdoutFull}) {
        const Outcome r =
            RunWithStreams(CheckPath(), {"SETSTATUS", "sys.ini"}, j.job.options, streams);
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
}

// With 2>&1 the driver's line stands where it happened: after the statement
// it is about, before the status.
TEST(MergedStreams, DiagnosticLineKeepsItsPlaceInTheTrace) {
    SqliteJob j;
    const Outcome r = RunWithStreams(ZandorexPath(), {"MISSING", "sys.ini", "/D"}, j.job.options,
                                     Streams::kMerged);
    EXPECT_EQ(r.exitCode, 1);
    const std::size_t statement = r.out.find("\nSQL-Statement modifiziert:\n");
    const std::size_t diagnostic = r.out.find("ODBC-Fehler: ");
    const std::size_t status = r.out.find("\n SQL-Fehler : 1\n");
    ASSERT_NE(statement, std::string::npos) << r.out;
    ASSERT_NE(diagnostic, std::string::npos) << r.out;
    ASSERT_NE(status, std::string::npos) << r.out;
    EXPECT_LT(statement, diagnostic) << r.out;
    EXPECT_LT(diagnostic, status) << r.out;
}

// A stream that never drains holds the thread writing to it, and with it
// stdio's lock of that stream: the deadline and a SIGTERM still end the run
// and the check in their bound, saying why where the other stream can.
TEST(StalledStream, StopEndsTheRunInItsBound) {
    struct Case {
        const char* name;
        bool check;
        Streams streams;
        bool deadline;  // else a SIGTERM after a second
        int exitCode;
    };
    const Case cases[] = {
        {"run, stdout stalled, deadline", false, Streams::kStdoutStalled, true, 124},
        {"run, stdout stalled, SIGTERM", false, Streams::kStdoutStalled, false, 143},
        {"run, stderr stalled, deadline", false, Streams::kStderrStalled, true, 124},
        {"run, stderr stalled, SIGTERM", false, Streams::kStderrStalled, false, 143},
        {"check, stdout stalled, deadline", true, Streams::kStdoutStalled, true, 124},
        {"check, stdout stalled, SIGTERM", true, Streams::kStdoutStalled, false, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteJob j;
        ProcessOptions options = j.job.options;
        if (c.deadline) options.env["ZANDOREX_TIMEOUT"] = "2";
        // More than a pipe holds, on the stream that stalls: the trace of a
        // long parameter, or a section that is not there, named in its line.
        const std::string marker = "zandorex-stalled-" + std::to_string(getpid());
        const std::string longText = marker + std::string(100 * 1024, 'x');
        std::vector<std::string> args;
        if (c.check)
            args = {longText, "sys.ini"};
        else if (c.streams == Streams::kStdoutStalled)
            args = {"SETSTATUS", "sys.ini", longText, "/D"};
        else
            args = {longText, "sys.ini", "815", "/D"};
        std::thread terminator;
        if (!c.deadline) {
            terminator = std::thread([&marker] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                for (const int pid : PidsHolding(marker)) kill(pid, SIGTERM);
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const Outcome r =
            RunWithStreams(c.check ? CheckPath() : ZandorexPath(), args, options, c.streams);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (terminator.joinable()) terminator.join();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_LT(seconds, (c.deadline ? 2.0 : 1.0) + 1.5);
        if (c.streams == Streams::kStdoutStalled) {
            const char* reason = c.deadline ? "ZANDOREX_TIMEOUT" : "SIGTERM";
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        }
        EXPECT_EQ(j.Rows(), "1|0|a,2|0|b");
    }
}

}  // namespace
