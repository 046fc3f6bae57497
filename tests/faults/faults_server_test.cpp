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

TEST(ServerFaults, NoServerListening) {
    const ServerInfo server = Gone(LoadServer(kKind));
    Job job{{server}};
    const Connection conn{kDbSys, server.dsn, server.user, server.password};
    job.WriteSystemFile(conn);
    job.WriteStatementFile(kDbSys, "[SETSTATUS]\nSQL001=UPDATE t SET a = $parm01\n");

    ProcessResult r = job.Run({"SETSTATUS", "sys.ini", "7"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "");

    r = job.Run({"SETSTATUS", "sys.ini", "7", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = '7'\n" + DbInfoBlock(conn) + "dbConnect_Status: -1\n");
    EXPECT_TRUE(r.err.starts_with("ODBC-Fehler: SQLSTATE ")) << r.err;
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
    const ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    ApplyEnvironment(WriteOdbcIni(job.dir(), {server}));
    Probe probe(server.dsn, server.user, server.password);
    probe.Exec({"DROP TABLE IF EXISTS faults_stdout",
                "CREATE TABLE faults_stdout (id INTEGER PRIMARY KEY, status INTEGER)",
                "INSERT INTO faults_stdout VALUES (1, 0)"});
    job.WriteSystemFile({kDbSys, server.dsn, server.user, server.password});
    job.WriteStatementFile(kDbSys,
                           "[LONG]\nSQL001=UPDATE faults_stdout SET status = $parm01\n"
                           "SQL002=WHERE id = 1 AND '" +
                               std::string(20000, 'x') + "' <> ''\n");
    const Outcome r = RunWithStreams(ZandorexPath(), {"LONG", "sys.ini", "9", "/D"}, job.options,
                                     Streams::kStdoutClosed);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(probe.Query("SELECT id, status FROM faults_stdout"), "1|9");
}

// The server ends the connection while the statement waits: the run must not
// report success, and the row keeps its value. While the run waits, no
// process shows the password or the key on its command line.
TEST(ServerFaults, ConnectionKilledWhileTheStatementRuns) {
    const ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    ApplyEnvironment(WriteOdbcIni(job.dir(), {server}));
    Probe probe(server.dsn, server.user, server.password);
    probe.Exec({"DROP TABLE IF EXISTS faults_killed",
                "CREATE TABLE faults_killed (id INTEGER PRIMARY KEY, status INTEGER)",
                "INSERT INTO faults_killed VALUES (1, 0)"});
    const Connection conn{kDbSys, server.dsn, server.user, server.password};
    job.WriteSystemFile(conn);
    // Waits a minute unless killed; the wait sits inside the UPDATE.
    job.WriteStatementFile(kDbSys,
                           kPostgres ? "[WAIT]\nSQL001=UPDATE faults_killed SET status = $parm01\n"
                                       "SQL002=FROM (SELECT pg_sleep(60)) AS pause WHERE id = 1\n"
                                     : "[WAIT]\nSQL001=UPDATE faults_killed SET status = $parm01\n"
                                       "SQL002=WHERE id = 1 AND SLEEP(60) = 0\n");

    auto run = std::async(std::launch::async, [&] {
        return job.Run({"WAIT", "sys.ini", "5", "/D"});
    });
    // The probe's own query holds the pattern too, hence the second condition.
    const std::string waiting =
        kPostgres ? "SELECT pid FROM pg_stat_activity WHERE query LIKE '%UPDATE faults_killed%' "
                    "AND pid <> pg_backend_pid()"
                  : "SELECT id FROM information_schema.processlist WHERE info LIKE "
                    "'%UPDATE faults_killed%' AND id <> CONNECTION_ID()";
    std::string backend;
    for (int i = 0; i < 1200 && backend.empty(); ++i) {
        if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
        backend = probe.Query(waiting);
    }
    ASSERT_FALSE(backend.empty()) << "the statement never showed up on the server";

    EXPECT_EQ(CommandLinesHolding(server.password), std::vector<std::string>{});
    EXPECT_EQ(CommandLinesHolding(kKey), std::vector<std::string>{});

    if (kPostgres) {
        EXPECT_EQ(probe.Query("SELECT pg_terminate_backend(" + backend + ")"), "1");
    } else {
        probe.Exec({"KILL " + backend});
    }
    const ProcessResult r = run.get();
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("SQL-Fehler : 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(probe.Query("SELECT id, status FROM faults_killed"), "1|0");
    ExpectNoSecret(r.out + r.err, {server.password, kKey}, "killed");
}

// A catch-all PASS record placed first once sent the password as the user
// name, and the server logged it with the failed login. Now the run logs in.
TEST(ServerFaults, CatchAllPassRecordIsNeverTheLogin) {
    const ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    ApplyEnvironment(WriteOdbcIni(job.dir(), {server}));
    Probe probe(server.dsn, server.user, server.password);
    probe.Exec({"DROP TABLE IF EXISTS faults_catchall",
                "CREATE TABLE faults_catchall (id INTEGER PRIMARY KEY, status INTEGER)",
                "INSERT INTO faults_catchall VALUES (1, 0)"});
    const Connection conn{kDbSys, server.dsn, server.user, server.password};
    job.WriteSystemFile(conn);
    PrependCatchAllPassRecord(job.dir() + "/sys.ini");
    job.WriteStatementFile(kDbSys,
                           "[SETSTATUS]\nSQL001=UPDATE faults_catchall SET status = "
                           "$parm01 WHERE id = 1\n");
    const std::string log = server.dir + "/log";
    const std::size_t logSize = FileFrom(log, 0).size();

    const ProcessResult r = job.Run({"SETSTATUS", "sys.ini", "6", "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(DbInfoBlock(conn)), std::string::npos) << r.out;
    EXPECT_EQ(probe.Query("SELECT id, status FROM faults_catchall"), "1|6");
    ExpectNoSecret(r.out + r.err, {server.password, kKey}, "catch-all PASS");
    ExpectNoSecret(FileFrom(log, logSize), {server.password}, "server log");
}

// While the statement runs, the process may not be dumped or read by its own
// user: as nobody, its /proc files belong to root, and no core is written.
TEST(ServerFaults, NotDumpableWhileTheStatementRuns) {
    std::vector<std::string> nobody = AsNobody();
    if (nobody.empty()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
    const ServerInfo server = LoadServer(kKind);
    Job job{{server}};
    ApplyEnvironment(WriteOdbcIni(job.dir(), {server}));
    Probe probe(server.dsn, server.user, server.password);
    probe.Exec({"DROP TABLE IF EXISTS faults_dump",
                "CREATE TABLE faults_dump (id INTEGER PRIMARY KEY, status INTEGER)",
                "INSERT INTO faults_dump VALUES (1, 0)"});
    job.WriteSystemFile({kDbSys, server.dsn, server.user, server.password});
    job.WriteStatementFile(kDbSys, kPostgres
                                       ? "[WAIT]\nSQL001=UPDATE faults_dump SET status = $parm01\n"
                                         "SQL002=FROM (SELECT pg_sleep(60)) AS pause WHERE id = 1\n"
                                       : "[WAIT]\nSQL001=UPDATE faults_dump SET status = $parm01\n"
                                         "SQL002=WHERE id = 1 AND SLEEP(60) = 0\n");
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
    const std::string marker = "kein-core-4711";  // an unused parameter that finds the process
    std::vector<std::string> args(nobody.begin() + 1, nobody.end());
    args.insert(args.end(), {ZandorexPath(), "WAIT", "sys.ini", "5", marker});
    auto run =
        std::async(std::launch::async, [&] { return RunProcess(nobody[0], args, job.options); });

    const std::string waiting =
        kPostgres ? "SELECT pid FROM pg_stat_activity WHERE query LIKE '%UPDATE faults_dump%' "
                    "AND pid <> pg_backend_pid()"
                  : "SELECT id FROM information_schema.processlist WHERE info LIKE "
                    "'%UPDATE faults_dump%' AND id <> CONNECTION_ID()";
    std::string backend;
    for (int i = 0; i < 1200 && backend.empty(); ++i) {
        if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
        backend = probe.Query(waiting);
    }
    ASSERT_FALSE(backend.empty()) << "the statement never showed up on the server";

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

    if (kPostgres) {
        EXPECT_EQ(probe.Query("SELECT pg_terminate_backend(" + backend + ")"), "1");
    } else {
        probe.Exec({"KILL " + backend});
    }
    const ProcessResult r = run.get();
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(probe.Query("SELECT id, status FROM faults_dump"), "1|0");
}

}  // namespace
