// ZANDOREX_CONNECT_WAIT against a server of its own at a low connection
// limit (FAULTS_SERVER_KIND, started by the build's fixture): many runs at
// once, a server that is there only seconds after the run starts, and the
// refusals that are never tried again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_job.h"
#include "tests/faults/fault_support.h"

namespace {

// Runs the real program many times against a database server whose connection limit is low, to
// show when a refused connection is tried again and when it ends the run. Each test builds a job
// with its own table, starts one or more runs, and compares exit codes and messages with the
// counter in the table's rows. A counter shows what the database really did: 0 for nothing, 1 for
// applied once, 2 for applied twice. Late servers are simulated by pointing the job at a closed
// port and opening a proxy there afterwards.
const std::string kKind = FAULTS_SERVER_KIND;
const bool kPostgres = kKind == "postgres";
const std::string kDbSys = kPostgres ? "POSTGRES" : "MARIADB";
// The server's limit leaves 3 (PostgreSQL) or 10 (MariaDB) to the test user.
constexpr int kRuns = 24;

// Takes a copy, so the caller's ServerInfo keeps its port. A section without the exact text "Port
// = " and digits comes back unchanged.
ServerInfo AtPort(ServerInfo s, int port) {
    s.odbcIniSection = std::regex_replace(s.odbcIniSection, std::regex("Port = [0-9]+"),
                                          "Port = " + std::to_string(port));
    return s;
}

// Without a match port[1] is empty and std::stoi throws, which fails the test instead of yielding
// a wrong port.
int PortOf(const ServerInfo& s) {
    std::smatch port;
    std::regex_search(s.odbcIniSection, port, std::regex("Port = ([0-9]+)"));
    return std::stoi(port[1].str());
}

// A job with a table of its own, row id 1 to rows with n = 0; section BUMP
// adds 1 to n of row $parm01 and holds the connection half a second.
struct BusyJob {
    explicit BusyJob(const std::string& name, int rows = kRuns,
                     ServerInfo at = LoadServer(kKind + "_busy"))
        : table(name), server(std::move(at)), job({server}) {
        // Loaded afresh, since server may point at a port where nothing listens yet.
        const ServerInfo direct = LoadServer(kKind + "_busy");
        // The tests' own connection goes to the server directly, whatever the run's does.
        std::filesystem::create_directory(job.dir() + "/probe");
        ApplyEnvironment(WriteOdbcIni(job.dir() + "/probe", {direct}));
        std::vector<std::string> setUp = {
            "DROP TABLE IF EXISTS " + table,
            "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, n INTEGER)"};
        for (int id = 1; id <= rows; ++id)
            setUp.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 0)");
        Probe(direct.dsn, direct.user, direct.password).Exec(setUp);
        job.WriteSystemFile({kDbSys, server.dsn, server.user, server.password});
        // SQL001 and SQL002 form one UPDATE, so the pause falls inside the statement that holds
        // the connection. SLEEP returns 0 when it ends undisturbed, so the condition is then true
        // and the row is changed.
        job.WriteStatementFile(
            kDbSys,
            "[BUMP]\nSQL001=UPDATE " + table + " SET n = n + 1\n" +
                (kPostgres ? "SQL002=FROM (SELECT pg_sleep(0.5)) AS pause WHERE id = :parm01\n"
                           : "SQL002=WHERE id = :parm01 AND SLEEP(0.5) = 0\n"));
    }
    // n of row id.
    int Count(int id) const {
        // Opens a connection of its own, so it takes one of the few slots; the tests call it only
        // after their runs have ended.
        const ServerInfo direct = LoadServer(kKind + "_busy");
        return std::stoi(
            Probe(direct.dsn, direct.user, direct.password)
                .Query("SELECT n FROM " + table + " WHERE id = " + std::to_string(id)));
    }

    // Members are initialised in this order, and job is built from server, so server must stay
    // declared before it.
    std::string table;
    ServerInfo server;
    Job job;
};

// Every run at once, each on its own row.
std::vector<ProcessResult> RunAllAtOnce(const BusyJob& j) {
    // std::launch::async is needed: under the default policy the runs could be deferred until
    // get() and go one after another, never reaching the limit.
    std::vector<std::future<ProcessResult>> runs;
    for (int id = 1; id <= kRuns; ++id)
        runs.push_back(std::async(std::launch::async, [&j, id] {
            return j.job.Run({"BUMP", "sys.ini", std::to_string(id)});
        }));
    std::vector<ProcessResult> results;
    // Collected in starting order, not finishing order, so results[id - 1] belongs to row id.
    for (auto& run : runs) results.push_back(run.get());
    return results;
}

TEST(ConnectWait, RunsBeyondTheLimitAllApplyOnceWithTheWait) {
    BusyJob j("cw_with_wait");
    // With 3 slots, 24 runs of half a second need at least 8 rounds, about 4 seconds; 60 leaves
    // ample room for pauses between tries.
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "60";
    const std::vector<ProcessResult> results = RunAllAtOnce(j);
    for (int id = 1; id <= kRuns; ++id) {
        EXPECT_EQ(results[id - 1].exitCode, 0) << results[id - 1].err;
        EXPECT_EQ(j.Count(id), 1) << "row " << id;
    }
}

TEST(ConnectWait, WithoutTheWaitEveryStatusTellsTheRowsTruth) {
    BusyJob j("cw_without_wait");
    const std::vector<ProcessResult> results = RunAllAtOnce(j);
    int refused = 0;
    // PostgreSQL words the refusal differently when the remaining slots are reserved, so either
    // text counts; 1040 is MariaDB's error for too many connections.
    const std::string busy =
        kPostgres ? "too many clients|connection slots are reserved" : "nativer Fehler 1040: ";
    for (int id = 1; id <= kRuns; ++id) {
        const ProcessResult& r = results[id - 1];
        // Any other status says nothing definite about the row, so the comparison below would have
        // no expected value.
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 255) << r.exitCode << r.err;
        EXPECT_EQ(j.Count(id), r.exitCode == 0 ? 1 : 0) << "row " << id << ": " << r.err;
        if (r.exitCode == 255) {
            ++refused;
            EXPECT_TRUE(std::regex_search(r.err, std::regex(busy))) << r.err;
            EXPECT_EQ(r.err.find("Versuch"), std::string::npos) << r.err;
        }
    }
    // If all 24 runs got a connection, the checks above would pass without a single refusal having
    // been tested.
    EXPECT_GT(refused, 0) << "the server's limit was never reached";
}

// Nothing listens on the port when the run starts; the server's port is
// there two seconds later.
TEST(ConnectWait, AServerThatComesSecondsLaterIsWaitedFor) {
    const int port = ClosedLoopbackPort();
    BusyJob j("cw_late", 1, AtPort(LoadServer(kKind + "_busy"), port));
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "30";
    // /D adds the trace to standard output, where the final status is looked for below.
    BackgroundRun run({"BUMP", "sys.ini", "1", "/D"}, j.job.options);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_FALSE(run.Ended()) << "the run did not wait";
    // Opened only after the run was seen waiting, and kept alive until Wait() returns because the
    // run's connection passes through it.
    CuttingProxy server(PortOf(LoadServer(kKind + "_busy")), "\x01never sent\x02", port);
    const Outcome r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(j.Count(1), 1);
    // Each try that was repeated stands where it happened.
    EXPECT_NE(r.err.find("' abgelehnt (Versuch 1), neuer Versuch in 0,"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("SQL-Fehler : 0"), std::string::npos) << r.out;
}

TEST(ConnectWait, TheCheckWaitsAsTheRunDoes) {
    const int port = ClosedLoopbackPort();
    BusyJob j("cw_check", 1, AtPort(LoadServer(kKind + "_busy"), port));
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "30";
    auto check = std::async(std::launch::async, [&j] {
        return j.job.Check({"BUMP", "sys.ini", "--connect", "1"});
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CuttingProxy server(PortOf(LoadServer(kKind + "_busy")), "\x01never sent\x02", port);
    const ProcessResult r = check.get();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // With --connect the check reaches the server but must not execute the UPDATE, so n stays 0.
    EXPECT_EQ(j.Count(1), 0);
}

TEST(ConnectWait, AWrongPasswordIsNotTriedAgain) {
    BusyJob j("cw_password", 1);
    j.job.WriteSystemFile({kDbSys, j.server.dsn, j.server.user, j.server.password + "-Falsch"});
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "30";
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = j.job.Run({"BUMP", "sys.ini", "1", "/D"});
    // Far below the 30 seconds allowed, so a run that used up its wait on retries would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_TRUE(r.err.starts_with("Verbindung '" + j.server.dsn + "' abgelehnt: ODBC-Fehler: "))
        << r.err;
    EXPECT_EQ(r.err.find("Versuch"), std::string::npos) << r.err;
}

// Tried again until the deadline leaves no time for another try; the
// refusal says how often.
TEST(ConnectWait, AClosedPortEndsByTheDeadline) {
    BusyJob j("cw_closed", 1, AtPort(LoadServer(kKind + "_busy"), ClosedLoopbackPort()));
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "60";
    // The shorter of the two limits decides: 3 seconds end the run although the wait would allow
    // 60.
    j.job.options.env["ZANDOREX_TIMEOUT"] = "3";
    BackgroundRun run({"BUMP", "sys.ini", "1"}, j.job.options);
    const Outcome r = run.Wait();
    EXPECT_LE(run.Seconds(), 3.5);
    // An immediate refusal would end well before one second, so this lower bound shows that the
    // run kept trying.
    EXPECT_GE(run.Seconds(), 1.0);
    // Either the run gives up by itself with 255, or the timeout overtakes it with 124; only the
    // first has a refusal text to compare.
    EXPECT_TRUE(r.exitCode == 255 || r.exitCode == 124) << r.exitCode << r.err;
    if (r.exitCode == 255) {
        EXPECT_TRUE(std::regex_search(r.err, std::regex("^Verbindung '" + j.server.dsn +
                                                        "' abgelehnt nach [0-9]+ Versuchen in "
                                                        "[0-9],[0-9] s: ODBC-Fehler: ")))
            << r.err;
    }
}

TEST(ConnectWait, ABadValueIsRefusedLikeABadTimeout) {
    BusyJob j("cw_setting", 1);
    // A sign, a fraction, a leading space, a unit and a number above 2147483647: each must be
    // refused whole, not read up to the first odd character.
    for (const char* bad : {"-1", "1.5", " 3", "10s", "99999999999"}) {
        j.job.options.env["ZANDOREX_CONNECT_WAIT"] = bad;
        const ProcessResult run = j.job.Run({"BUMP", "sys.ini", "1"});
        EXPECT_EQ(run.exitCode, 1) << bad;
        EXPECT_EQ(run.err, "Einstellung ZANDOREX_CONNECT_WAIT='" + std::string(bad) +
                               "' ist keine ganze Zahl von Sekunden zwischen 0 und 2147483647\n");
        const ProcessResult check = j.job.Check({"BUMP", "sys.ini", "--connect", "1"});
        EXPECT_EQ(check.exitCode, 1) << bad;
        EXPECT_EQ(check.err, run.err);
    }
    // Zero is the lower end of the valid range. The final count of 1 also proves that none of the
    // refused runs before it touched the row.
    j.job.options.env["ZANDOREX_CONNECT_WAIT"] = "0";
    EXPECT_EQ(j.job.Run({"BUMP", "sys.ini", "1"}).exitCode, 0);
    EXPECT_EQ(j.Count(1), 1);
}

}  // namespace
