// The server side going wrong under a run: no server listening any more, and
// the server ending the connection while the statement waits. Built once per
// server kind (FAULTS_SERVER_KIND).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_job.h"
#include "tests/faults/fault_support.h"

namespace {

const std::string kKind = FAULTS_SERVER_KIND;
const bool kPostgres = kKind == "postgres";
const std::string kDbSys = kPostgres ? "POSTGRES" : "MARIADB";
const std::string kKey = "e2e-Schluessel-4711";  // the key that Job writes

// The server's section of odbc.ini pointed at a loopback port without a server.
ServerInfo Gone(ServerInfo s) {
    s.odbcIniSection = std::regex_replace(s.odbcIniSection, std::regex("Port = [0-9]+"),
                                          "Port = " + std::to_string(ClosedLoopbackPort()));
    return s;
}

void ExpectNoSecret(const std::string& text, const std::vector<std::string>& secrets,
                    const std::string& what) {
    for (const std::string& s : secrets) {
        EXPECT_EQ(text.find(s), std::string::npos) << what << ": " << text;
    }
}

// A job against the suite's server, with a one-row table of its own (id 1,
// status 0) and the system file for the server's login.
struct ServerJob {
    explicit ServerJob(const std::string& name) : table(name) {
        ApplyEnvironment(WriteOdbcIni(job.dir(), {server}));
        Probe().Exec({"DROP TABLE IF EXISTS " + table,
                      "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, status INTEGER)",
                      "INSERT INTO " + table + " VALUES (1, 0)"});
        job.WriteSystemFile(conn);
    }
    // Section WAIT: sets status to $parm01 after a minute, unless stopped.
    void WriteSlowStatement() {
        job.WriteStatementFile(kDbSys,
                               "[WAIT]\nSQL001=UPDATE " + table + " SET status = $parm01\n" +
                                   (kPostgres ? "SQL002=FROM (SELECT pg_sleep(60)) AS pause "
                                                "WHERE id = 1\n"
                                              : "SQL002=WHERE id = 1 AND SLEEP(60) = 0\n"));
    }
    // The server's id of the session that runs the statement on the table,
    // once it does; "" when the run ends first or it never shows.
    template <typename Run>
    std::string SessionRunningTheStatement(Run& run) {
        // The probe's own query holds the pattern too, hence the second condition.
        const std::string waiting =
            kPostgres ? "SELECT pid FROM pg_stat_activity WHERE query LIKE '%UPDATE " + table +
                            "%' AND pid <> pg_backend_pid()"
                      : "SELECT id FROM information_schema.processlist WHERE info LIKE '%UPDATE " +
                            table + "%' AND id <> CONNECTION_ID()";
        ::Probe probe = Probe();
        std::string session;
        for (int i = 0; i < 1200 && session.empty(); ++i) {
            if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
            session = probe.Query(waiting);
        }
        return session;
    }
    void EndSession(const std::string& session) {
        ::Probe probe = Probe();
        if (kPostgres) {
            EXPECT_EQ(probe.Query("SELECT pg_terminate_backend(" + session + ")"), "1");
        } else {
            probe.Exec({"KILL " + session});
        }
    }
    std::string Rows() { return Probe().Query("SELECT id, status FROM " + table); }
    ::Probe Probe() const { return ::Probe(server.dsn, server.user, server.password); }

    std::string table;
    ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    Connection conn{kDbSys, server.dsn, server.user, server.password};
};

TEST(ServerFaults, NoServerListening) {
    const ServerInfo server = Gone(LoadServer(kKind));
    Job job{{server}};
    const Connection conn{kDbSys, server.dsn, server.user, server.password};
    job.WriteSystemFile(conn);
    job.WriteStatementFile(kDbSys, "[SETSTATUS]\nSQL001=UPDATE t SET a = $parm01\n");

    ProcessResult r = job.Run({"SETSTATUS", "sys.ini", "7"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_TRUE(
        r.err.starts_with("Verbindung '" + server.dsn + "' abgelehnt: ODBC-Fehler: SQLSTATE "))
        << r.err;
    EXPECT_EQ(r.err.find(server.password), std::string::npos);

    r = job.Run({"SETSTATUS", "sys.ini", "7", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = '7'\n" + DbInfoBlock(conn) + "dbConnect_Status: -1\n");
    EXPECT_TRUE(
        r.err.starts_with("Verbindung '" + server.dsn + "' abgelehnt: ODBC-Fehler: SQLSTATE "))
        << r.err;
    ExpectNoSecret(r.out + r.err, {server.password, kKey}, "no server");
}

TEST(ServerFaults, WrongPasswordShowsNoSecret) {
    const ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    Connection wrong{kDbSys, server.dsn, server.user, server.password + "-Falsch"};
    job.WriteSystemFile(wrong);
    job.WriteStatementFile(kDbSys, "[SETSTATUS]\nSQL001=UPDATE t SET a = $parm01\n");
    for (const bool debug : {false, true}) {
        std::vector<std::string> args = {"SETSTATUS", "sys.ini", "7"};
        if (debug) args.push_back("/D");
        const ProcessResult r = job.Run(args);
        EXPECT_EQ(r.exitCode, 255) << r.err;
        ExpectNoSecret(r.out + r.err, {server.password, kKey}, debug ? "/D" : "plain");
    }
}

// With fd 1 closed, the first socket the run opens would get that number and
// the /D trace would go to the server. A trace longer than the stdio buffer
// is written out between connecting and executing.
TEST(ServerFaults, ClosedStdoutTraceStaysOffTheConnection) {
    ServerJob j("faults_stdout");
    j.job.WriteStatementFile(kDbSys,
                             "[LONG]\nSQL001=UPDATE faults_stdout SET status = $parm01\n"
                             "SQL002=WHERE id = 1 AND '" +
                                 std::string(20000, 'x') + "' <> ''\n");
    const Outcome r = RunWithStreams(ZandorexPath(), {"LONG", "sys.ini", "9", "/D"}, j.job.options,
                                     Streams::kStdoutClosed);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Betroffene Zeilen: 1\n");
    EXPECT_EQ(j.Rows(), "1|9");
}

// The server ends the connection while the statement waits: the run must not
// report success, and the row keeps its value. While the run waits, no
// process shows the password or the key on its command line.
TEST(ServerFaults, ConnectionKilledWhileTheStatementRuns) {
    ServerJob j("faults_killed");
    j.WriteSlowStatement();
    auto run = std::async(std::launch::async, [&] {
        return j.job.Run({"WAIT", "sys.ini", "5", "/D"});
    });
    const std::string session = j.SessionRunningTheStatement(run);
    ASSERT_FALSE(session.empty()) << "the statement never showed up on the server";

    EXPECT_EQ(CommandLinesHolding(j.server.password), std::vector<std::string>{});
    EXPECT_EQ(CommandLinesHolding(kKey), std::vector<std::string>{});

    j.EndSession(session);
    const ProcessResult r = run.get();
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("SQL-Fehler : 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(j.Rows(), "1|0");
    ExpectNoSecret(r.out + r.err, {j.server.password, kKey}, "killed");
}

// The proxy's port in place of the server's, in the job's odbc.ini.
void PointAt(ServerJob& j, int port) {
    ServerInfo viaProxy = j.server;
    viaProxy.odbcIniSection = std::regex_replace(
        viaProxy.odbcIniSection, std::regex("Port = [0-9]+"), "Port = " + std::to_string(port));
    ApplyEnvironment(WriteOdbcIni(j.job.dir(), {viaProxy}));
}

int ServerPort(const ServerJob& j) {
    std::smatch port;
    EXPECT_TRUE(std::regex_search(j.server.odbcIniSection, port, std::regex("Port = ([0-9]+)")));
    return std::stoi(port[1].str());
}

// The connection goes after the statement was sent, at each packet the run
// sends from then on (the statement, its COMMIT, the goodbye): a caller
// that retries on failure must not apply it twice, nor skip it after a
// success. PostgreSQL tells on a connect again what became of the
// transaction, so while the server stays up no run ends unknown; MariaDB
// cannot, and a cut before the answer stays 125. Bound and as text alike
// (MariaDB sends the text at the prepare, before the value, and nothing is
// applied by then); the value triggers the cut.
TEST(ServerFaults, ConnectionLostAfterSendingAgreesWithTheRow) {
    ServerJob j("faults_lost");
    j.job.WriteStatementFile(kDbSys, "[BOUND]\nSQL001=UPDATE " + j.table +
                                         " SET status = :parm01 WHERE id = 1\n\n"
                                         "[TEXT]\nSQL001=UPDATE " +
                                         j.table +
                                         " SET status = $parm01 WHERE id = 1\n\n"
                                         "[NOROW]\nSQL001=UPDATE " +
                                         j.table +
                                         " SET status = 0 WHERE id = 1 AND status = $parm01\n\n"
                                         "[WITH]\nSQL001=WITH one AS (SELECT 1 AS id) UPDATE " +
                                         j.table + " SET status = $parm01 FROM one WHERE " +
                                         j.table + ".id = one.id\n");
    const struct {
        const char* section;
        const char* value;
        bool changes;  // applied, the row holds the value
    } cases[] = {{"BOUND", "4711", true},
                 {"TEXT", "4712", true},
                 {"NOROW", "4713", false},
                 {"WITH", "4714", true}};
    for (const auto& c : cases) {
        std::size_t cuts = 0;
        for (std::size_t after = 0; after < 8; ++after) {
            SCOPED_TRACE(std::string(c.section) + ", cut at packet " + std::to_string(after));
            j.Probe().Exec({"UPDATE " + j.table + " SET status = 0"});
            CuttingProxy proxy(ServerPort(j), c.value, 0, after);
            PointAt(j, proxy.port());
            const ProcessResult r = j.job.Run({c.section, "sys.ini", c.value, "/D"});
            ApplyEnvironment(WriteOdbcIni(j.job.dir(), {j.server}));
            if (!proxy.Cut()) break;  // past the run's last packet
            ++cuts;
            const std::string rows = j.Rows();
            const std::string applied = std::string("1|") + (c.changes ? c.value : "0");
            switch (r.exitCode) {
                case 0:
                    EXPECT_EQ(rows, applied) << r.out << r.err;
                    EXPECT_TRUE(c.changes) << r.out << r.err;
                    break;
                case 100:
                    EXPECT_FALSE(c.changes) << r.out << r.err;
                    break;
                case 125:
                    EXPECT_FALSE(kPostgres) << r.out << r.err;
                    EXPECT_NE(r.err.find("SQLSTATE 08"), std::string::npos) << r.err;
                    break;
                default:
                    EXPECT_EQ(rows, "1|0") << r.out << r.err;
                    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
                    break;
            }
        }
        // At least the statement and its answer were cut.
        EXPECT_GE(cuts, kPostgres ? 2u : 1u) << c.section;
    }
}

// What the database refuses at COMMIT comes back as its own error: the run
// commits by a COMMIT whose answer it reads.
TEST(ServerFaults, DeferredConstraintFailsAtCommit) {
    if (!kPostgres) GTEST_SKIP() << "deferred constraints are PostgreSQL's";
    ServerJob j("faults_deferred");
    j.Probe().Exec({"ALTER TABLE " + j.table +
                        " ADD CONSTRAINT one_status UNIQUE (status) DEFERRABLE INITIALLY DEFERRED",
                    "INSERT INTO " + j.table + " VALUES (2, 2)"});
    j.job.WriteStatementFile(
        kDbSys, "[CLASH]\nSQL001=UPDATE " + j.table + " SET status = $parm01 WHERE id = 1\n");
    const ProcessResult r = j.job.Run({"CLASH", "sys.ini", "2"});
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.exitCode, 125) << r.out << r.err;
    EXPECT_NE(r.err.find("23505"), std::string::npos) << r.err;
    EXPECT_EQ(Probe(j.server.dsn, j.server.user, j.server.password)
                  .Query("SELECT status FROM " + j.table + " WHERE id = 1"),
              "0");
}

// A statement that PostgreSQL refuses inside a transaction block runs as
// before: only a data change is committed by the run.
TEST(ServerFaults, NoDataChangeRunsOutsideATransaction) {
    if (!kPostgres) GTEST_SKIP() << "transaction blocks are PostgreSQL's";
    ServerJob j("faults_vacuum");
    j.job.WriteStatementFile(kDbSys, "[VACUUM]\nSQL001=VACUUM " + j.table + "\n");
    const ProcessResult r = j.job.Run({"VACUUM", "sys.ini", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
}

// A catch-all PASS record placed first once sent the password as the user
// name, and the server logged it with the failed login. Now the run logs in.
TEST(ServerFaults, CatchAllPassRecordIsNeverTheLogin) {
    ServerJob j("faults_catchall");
    PrependCatchAllPassRecord(j.job.dir() + "/sys.ini");
    j.job.WriteStatementFile(kDbSys,
                             "[SETSTATUS]\nSQL001=UPDATE faults_catchall SET status = "
                             "$parm01 WHERE id = 1\n");
    const std::string log = j.server.dir + "/log";
    const std::size_t logSize = FileFrom(log, 0).size();

    const ProcessResult r = j.job.Run({"SETSTATUS", "sys.ini", "6", "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(DbInfoBlock(j.conn)), std::string::npos) << r.out;
    EXPECT_EQ(j.Rows(), "1|6");
    ExpectNoSecret(r.out + r.err, {j.server.password, kKey}, "catch-all PASS");
    ExpectNoSecret(FileFrom(log, logSize), {j.server.password}, "server log");
}

// While the statement runs, the process may not be dumped or read by its own
// user: as nobody, its /proc files belong to root, and no core is written.
TEST(ServerFaults, NotDumpableWhileTheStatementRuns) {
    std::vector<std::string> nobody = AsNobody();
    if (nobody.empty()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
    ServerJob j("faults_dump");
    j.WriteSlowStatement();
    Job& job = j.job;
    for (const char* f : {"", "/sys.ini", "/ZANDOREX.", "/key", "/odbc.ini"}) {
        std::string path = job.dir() + f;
        if (std::string(f) == "/ZANDOREX.") path += kDbSys + ".INI";
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
    }
    {
        std::vector<std::string> probeArgs(nobody.begin() + 1, nobody.end());
        probeArgs.insert(probeArgs.end(), {"/usr/bin/test", "-x", ZandorexPath()});
        if (RunProcess(nobody[0], probeArgs).exitCode != 0)
            GTEST_SKIP() << "nobody cannot reach " << ZandorexPath();
    }
    // An unused parameter that finds the process, this suite's alone: other
    // suites on the machine may run the same test at the same time.
    const std::string marker = "kein-core-" + std::to_string(getpid());
    std::vector<std::string> args(nobody.begin() + 1, nobody.end());
    args.insert(args.end(), {ZandorexPath(), "WAIT", "sys.ini", "5", marker});
    auto run =
        std::async(std::launch::async, [&] { return RunProcess(nobody[0], args, job.options); });

    const std::string session = j.SessionRunningTheStatement(run);
    ASSERT_FALSE(session.empty()) << "the statement never showed up on the server";

    const std::vector<int> pids = PidsHolding(marker);
    ASSERT_EQ(pids.size(), 1u);
    const std::string proc = "/proc/" + std::to_string(pids[0]);
    const std::string status = FileFrom(proc + "/status", 0);
    // The control: the process does run as nobody, so root owning its files says "not dumpable".
    EXPECT_TRUE(std::regex_search(status, std::regex("\nUid:\\s+65534\\s"))) << status;
    struct stat st {};
    ASSERT_EQ(stat((proc + "/status").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_TRUE(
        std::regex_search(FileFrom(proc + "/limits", 0), std::regex("Max core file size +0 +0 ")));

    j.EndSession(session);
    const ProcessResult r = run.get();
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(j.Rows(), "1|0");
}

}  // namespace
