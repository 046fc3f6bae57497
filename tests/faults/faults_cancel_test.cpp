// Signals and the deadline against a real server: the run ends within a few
// seconds with a status that says what happened, and where the status says
// "not applied" the row stays unchanged after the lock holder commits and
// the server has had time to finish anything it kept running. Built once
// per server kind (FAULTS_SERVER_KIND); each case is a test of its own so
// that ctest runs them side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_job.h"
#include "tests/faults/fault_support.h"

namespace {

const std::string kKind = FAULTS_SERVER_KIND;
const bool kPostgres = kKind == "postgres";
const std::string kDbSys = kPostgres ? "POSTGRES" : "MARIADB";

// How long a stopped run may take beyond its deadline or signal: the
// cancel's grace time and some slack.
constexpr double kBoundSeconds = 9;
// The slow statement's own duration: what a server that ignored the cancel
// would need to apply it.
constexpr int kSlowSeconds = 3;

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The server's section of odbc.ini under another data source name (the name
// with suffix, or name), with more settings.
ServerInfo Variant(ServerInfo s, const std::string& suffix, const std::string& settings,
                   const std::string& name = "") {
    const std::string dsn = name.empty() ? s.dsn + suffix : name;
    s.odbcIniSection =
        std::regex_replace(s.odbcIniSection, std::regex("\\[" + s.dsn + "\\]"), "[" + dsn + "]");
    s.odbcIniSection += "\n" + settings;
    s.dsn = dsn;
    return s;
}

// A job on the table `table` with rows (1, 0) and (2, 0), and its statements:
// SLOW (row 1, a few seconds), BUMP (row 1 at once), BATCH and the batches
// of the batch tests.
class Table {
public:
    Table(const std::string& table, const ServerInfo& server)
        : table_(table), server_(server), job_({server}), probe_(Open()) {
        probe_->Exec({"DROP TABLE IF EXISTS " + table,
                      "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v INTEGER)",
                      "INSERT INTO " + table + " VALUES (1, 0), (2, 0)"});
        job_.WriteSystemFile({kDbSys, server.dsn, server.user, server.password});
        const std::string t = table;
        const std::string slow = kPostgres
                                     ? "UPDATE " + t + " SET v = v + 1 FROM (SELECT pg_sleep(" +
                                           std::to_string(kSlowSeconds) + ")) AS p WHERE id = 1"
                                     : "UPDATE " + t + " SET v = v + 1 WHERE id = 1 AND SLEEP(" +
                                           std::to_string(kSlowSeconds) + ") = 0";
        const std::string shortSlow =
            kPostgres ? "UPDATE " + t +
                            " SET v = v + 1 FROM (SELECT pg_sleep(1)) AS p "
                            "WHERE id = 1"
                      : "UPDATE " + t + " SET v = v + 1 WHERE id = 1 AND SLEEP(1) = 0";
        job_.WriteStatementFile(
            kDbSys,
            "[SLOW]\nSQL001=" + slow + "\n\n[SHORT]\nSQL001=" + shortSlow +
                "\n\n[BUMP]\nSQL001=UPDATE " + t + " SET v = v + 1 WHERE id = 1\n\n" +
                "[BATCH]\nSQL001=UPDATE " + t + " SET v = v + 1 WHERE id = 2;\nSQL002=UPDATE " + t +
                " SET v = v + 1 WHERE id = 1\n\n" + "[NOROW_THEN_ROW]\nSQL001=UPDATE " + t +
                " SET v = 7 WHERE id = 99; UPDATE " + t + " SET v = 7 WHERE id = 2\n\n" +
                "[NO_ROWS]\nSQL001=UPDATE " + t + " SET v = 7 WHERE id = 99; UPDATE " + t +
                " SET v = 7 WHERE id = 98\n\n" + "[TXN_NO_ROW]\nSQL001=START TRANSACTION; UPDATE " +
                t + " SET v = 7 WHERE id = 99; COMMIT\n\n" +
                "[TXN_ROW]\nSQL001=START TRANSACTION; UPDATE " + t +
                " SET v = 7 WHERE id = 2; COMMIT\n\n" + "[ROW_THEN_FAIL]\nSQL001=UPDATE " + t +
                " SET v = 7 WHERE id = 2; UPDATE cancel_nosuch SET v = 7\n\n" +
                "[FAIL_THEN_ROW]\nSQL001=UPDATE cancel_nosuch SET v = 7; UPDATE " + t +
                " SET v = 7 WHERE id = 2\n\n" + "[COMMITTED]\nSQL001=UPDATE " + t +
                " SET v = v + 1 WHERE id = 2; COMMIT;\nSQL002=" + slow + "\n\n" +
                // One statement with standard_conforming_strings on,
                // three with it off: row 2, COMMIT, row 1.
                "[ESCAPED]\nSQL001=UPDATE " + t +
                " SET v = v + 1 WHERE id = 2 AND 'it\\'s' IS NOT NULL; COMMIT;\nSQL002=UPDATE " +
                t + " SET v = v + 1 WHERE id = 1 AND 'x\\'y' IS NOT NULL\n");
    }

    std::unique_ptr<Probe> Open() const {
        ApplyEnvironment(WriteOdbcIni(job_.dir(), {server_}));
        return std::make_unique<Probe>(server_.dsn, server_.user, server_.password);
    }
    std::string Rows() { return probe_->Query("SELECT id, v FROM " + table_ + " ORDER BY id"); }
    // The statement shows on the server: it was sent and is running.
    bool Running(const std::string& marker) {
        const std::string q =
            kPostgres ? "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%" + marker +
                            "%' AND state = 'active' AND pid <> pg_backend_pid()"
                      : "SELECT count(*) FROM information_schema.processlist WHERE info LIKE '%" +
                            marker + "%' AND id <> CONNECTION_ID()";
        return probe_->Query(q) != "0";
    }

    Job& job() { return job_; }
    const ServerInfo& server() const { return server_; }

private:
    std::string table_;
    ServerInfo server_;
    Job job_;
    std::unique_ptr<Probe> probe_;
};

// Holds the lock on row 1 of the table until Commit.
class LockHolder {
public:
    LockHolder(const Table& t, const std::string& table) : probe_(t.Open()) {
        probe_->Exec({"BEGIN", "UPDATE " + table + " SET v = v WHERE id = 1"});
    }
    void Commit() { probe_->Exec({"COMMIT"}); }

private:
    std::unique_ptr<Probe> probe_;
};

struct StopCase {
    const char* name;
    // SLOW, BUMP (behind the lock), BATCH (second statement behind it) or
    // COMMITTED (row 2 committed, then SLOW)
    const char* section;
    bool lock;    // another client holds row 1
    int signal;   // sent once the statement runs; 0: none
    int timeout;  // ZANDOREX_TIMEOUT; 0: unset
    int exitCode;
    int exitCodeMariadb;  // where MariaDB differs (a batch commits each statement), else -1
    const char* rows;     // after the server settled
    const char* rowsMariadb;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// MariaDB runs batches only with multi-statements allowed in its data
// source, and then commits each statement on its own.
ServerInfo BatchServer() {
    if (kPostgres) return LoadServer(kKind);
    // Several statements allowed (67108864), and matched rows counted (2) as
    // the server's own data source has it.
    ServerInfo server = LoadServer(kKind);
    server.odbcIniSection = std::regex_replace(
        server.odbcIniSection, std::regex("\n[Oo][Pp][Tt][Ii][Oo][Nn] = 2\n"), "\n");
    return Variant(server, "_b", "OPTION = 67108866\n");
}

// A server that reads a backslash in every '...' (PostgreSQL only).
ServerInfo EscapingServer() {
    return Variant(LoadServer(kKind), "", "ConnSettings = SET standard_conforming_strings=off\n",
                   "zx_pg_escaping");
}

ServerInfo ServerFor(const std::string& section) {
    if (section == "ESCAPED") return EscapingServer();
    return section == "BATCH" || section == "COMMITTED" ? BatchServer() : LoadServer(kKind);
}

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, EndsInTimeAndSaysWhetherTheRowChanged) {
    const StopCase& c = GetParam();
    const std::string table = std::string("cancel_") + c.name;
    const std::string section = c.section;
    if (section == "ESCAPED" && !kPostgres) GTEST_SKIP() << "a PostgreSQL setting";
    Table t(table, ServerFor(section));
    std::unique_ptr<LockHolder> holder;
    if (c.lock) holder = std::make_unique<LockHolder>(t, table);
    ProcessOptions options = t.job().options;
    if (c.timeout != 0) options.env["ZANDOREX_TIMEOUT"] = std::to_string(c.timeout);

    BackgroundRun run({c.section, "sys.ini", "/D"}, options);
    if (c.signal != 0) {
        bool running = false;
        for (int i = 0; i < 500 && !running && !run.Ended(); ++i) {
            running = t.Running("UPDATE " + table);
            if (!running) Sleep(0.02);
        }
        ASSERT_TRUE(running) << "the statement never showed up on the server";
        Sleep(0.3);  // well inside the wait
        run.Signal(c.signal);
    }
    const double bound = (c.timeout != 0 ? c.timeout : 1) + kBoundSeconds;
    EXPECT_TRUE(run.Ended(bound)) << "still running after " << bound << " s";
    const Outcome r = run.Wait();
    const int expected = !kPostgres && c.exitCodeMariadb >= 0 ? c.exitCodeMariadb : c.exitCode;
    EXPECT_EQ(r.exitCode, expected) << r.out << r.err;
    if (expected != 0) {
        EXPECT_TRUE(r.out.ends_with("\n SQL-Fehler : " + std::to_string(expected) + "\n")) << r.out;
        // The stop is the cause, not the driver's "cancelled" that follows from it;
        // a stopped batch says that a part may have been applied.
        const bool unknown = r.err.starts_with("Ergebnis unbekannt: ") ||
                             r.err.starts_with("Angehalten während einer Anweisung aus mehreren");
        EXPECT_TRUE(expected == 125 ? unknown : r.err.starts_with("Angehalten ")) << r.err;
    }

    // Whatever the server kept running would be done by now.
    if (holder) holder->Commit();
    Sleep(c.lock ? 1.5 : std::max(0.5, kSlowSeconds + 1.5 - run.Seconds()));
    EXPECT_EQ(t.Rows(), !kPostgres && c.rowsMariadb ? c.rowsMariadb : c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stop,
    ::testing::Values(
        StopCase{"slow_term", "SLOW", false, SIGTERM, 0, 143, -1, "1|0,2|0", nullptr},
        StopCase{"slow_int", "SLOW", false, SIGINT, 0, 130, -1, "1|0,2|0", nullptr},
        StopCase{"lock_term", "BUMP", true, SIGTERM, 0, 143, -1, "1|0,2|0", nullptr},
        StopCase{"lock_int", "BUMP", true, SIGINT, 0, 130, -1, "1|0,2|0", nullptr},
        StopCase{"lock_hup", "BUMP", true, SIGHUP, 0, 129, -1, "1|0,2|0", nullptr},
        StopCase{"lock_deadline", "BUMP", true, 0, 2, 124, -1, "1|0,2|0", nullptr},
        // A deadline far off changes nothing.
        StopCase{"slow_far_deadline", "SLOW", false, 0, 60, 0, -1, "1|1,2|0", nullptr},
        // A stopped batch is outcome unknown, whatever the driver said:
        // PostgreSQL runs this one as one transaction and rolls it back,
        // MariaDB has committed the first statement; a COMMIT inside the
        // text commits the part before it on both.
        StopCase{"batch_deadline", "BATCH", true, 0, 2, 125, -1, "1|0,2|0", "1|0,2|1"},
        StopCase{"batch_term", "BATCH", true, SIGTERM, 0, 125, -1, "1|0,2|0", "1|0,2|1"},
        StopCase{"committed_term", "COMMITTED", false, SIGTERM, 0, 125, -1, "1|0,2|1", nullptr},
        StopCase{"committed_deadline", "COMMITTED", false, 0, 2, 125, -1, "1|0,2|1", nullptr},
        // The same on a server that takes the backslashes as escapes, where
        // the text's default reading sees one statement.
        StopCase{"escaped_term", "ESCAPED", true, SIGTERM, 0, 125, -1, "1|0,2|1", nullptr},
        StopCase{"escaped_deadline", "ESCAPED", true, 0, 2, 125, -1, "1|0,2|1", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A statement that completed just before the signal reports its own outcome.
TEST(Stop, SignalJustAfterTheStatementReportsItsOutcome) {
    Table t("cancel_after", LoadServer(kKind));
    BackgroundRun run({"SHORT", "sys.ini", "/D"}, t.job().options);
    bool changed = false;
    for (int i = 0; i < 1000 && !changed; ++i) {
        changed = t.Rows() == "1|1,2|0";
        if (!changed) Sleep(0.005);
    }
    run.Signal(SIGTERM);
    ASSERT_TRUE(changed) << t.Rows();
    EXPECT_TRUE(run.Ended(kBoundSeconds));
    const Outcome r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(t.Rows(), "1|1,2|0");
}

// A server that accepts the connection and never answers: nothing is sent,
// so the outcome is known either way.
// The suite's server's data source pointed at a listener that never answers.
struct SilentServerJob {
    SilentServerJob() {
        server.odbcIniSection =
            std::regex_replace(server.odbcIniSection, std::regex("Port = [0-9]+"),
                               "Port = " + std::to_string(silent.port()));
        job = std::make_unique<Job>(std::vector<ServerInfo>{server});
        job->WriteSystemFile({kDbSys, server.dsn, server.user, server.password});
        job->WriteStatementFile(kDbSys, "[BUMP]\nSQL001=UPDATE cancel_never SET v = 1\n");
    }
    SilentListener silent;
    ServerInfo server = LoadServer(kKind);
    std::unique_ptr<Job> job;
};

TEST(Stop, SilentServerAtTheDeadlineOrOnASignal) {
    SilentServerJob silent;
    const Job& job = *silent.job;
    for (const bool deadline : {true, false}) {
        SCOPED_TRACE(deadline ? "deadline" : "SIGTERM");
        ProcessOptions options = job.options;
        if (deadline) options.env["ZANDOREX_TIMEOUT"] = "2";
        BackgroundRun run({"BUMP", "sys.ini", "/D"}, options);
        if (!deadline) {
            Sleep(0.5);
            run.Signal(SIGTERM);
        }
        EXPECT_TRUE(run.Ended(2 + kBoundSeconds));
        const Outcome r = run.Wait();
        EXPECT_EQ(r.exitCode, deadline ? 124 : 143) << r.out << r.err;
        EXPECT_EQ(r.out.find("SQL-Statement"), std::string::npos) << r.out;
        // Stopped during the connect: the trace still ends with the status.
        EXPECT_TRUE(r.out.ends_with(deadline ? "\n SQL-Fehler : 124\n" : "\n SQL-Fehler : 143\n"))
            << r.out;
        EXPECT_EQ(r.err, deadline ? "Angehalten an der Frist von ZANDOREX_TIMEOUT: die Verbindung "
                                    "kam nicht zustande, nichts gesendet\n"
                                  : "Angehalten durch SIGTERM, nicht ausgeführt\n");
    }
}

// zandorex-check --connect keeps the deadline too, rather than hang the
// operator's shell on a data source that never answers.
TEST(Stop, CheckEndsAtTheDeadlineOnASilentServer) {
    SilentServerJob silent;
    ProcessOptions options = silent.job->options;
    options.env["ZANDOREX_TIMEOUT"] = "2";
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess(CheckPath(), {"BUMP", "sys.ini", "--connect"}, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 124) << r.out << r.err;
    EXPECT_EQ(r.err, "Angehalten an der Frist von ZANDOREX_TIMEOUT, nicht ausgeführt\n");
    EXPECT_LT(took.count(), 2 + kBoundSeconds);
}

// Every result of a batch: the first failure, else 100 only when every
// statement but transaction control matched no row.
struct BatchCase {
    const char* section;
    int exitCode;
    const char* rows;
};

TEST(Batch, EveryResultCounts) {
    const ServerInfo server = BatchServer();
    Table t("cancel_batch", server);
    const std::vector<BatchCase> cases =
        kPostgres ? std::vector<BatchCase>{{"NOROW_THEN_ROW", 0, "1|0,2|7"},
                                           {"NO_ROWS", 100, "1|0,2|0"},
                                           {"TXN_NO_ROW", 100, "1|0,2|0"},
                                           {"TXN_ROW", 0, "1|0,2|7"},
                                           // One transaction: nothing stays.
                                           {"ROW_THEN_FAIL", 1, "1|0,2|0"},
                                           {"FAIL_THEN_ROW", 1, "1|0,2|0"}}
                  : std::vector<BatchCase>{{"NOROW_THEN_ROW", 0, "1|0,2|7"},
                                           // No row by the counts of 0 alone.
                                           {"NO_ROWS", 100, "1|0,2|0"},
                                           {"TXN_NO_ROW", 100, "1|0,2|0"},
                                           {"TXN_ROW", 0, "1|0,2|7"},
                                           // The driver loses the native error of a
                                           // later statement; the first stays committed.
                                           {"ROW_THEN_FAIL", 255, "1|0,2|7"},
                                           {"FAIL_THEN_ROW", 122, "1|0,2|0"}};
    Probe probe(server.dsn, server.user, server.password);
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.section);
        probe.Exec({"UPDATE cancel_batch SET v = 0"});
        const ProcessResult r = t.job().Run({c.section, "sys.ini", "/D"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(t.Rows(), c.rows);
        if (c.exitCode != 0 && c.exitCode != 100) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

}  // namespace
