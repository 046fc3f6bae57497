// The whole run through the built zandorex against the suite's PostgreSQL
// and MariaDB servers, as one table over psqlODBC and MariaDB
// Connector/ODBC: what differs between them is the driver's row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_job.h"

namespace {

// A section whose statement fails, and what the caller sees of it.
struct Failure {
    const char* section;
    int exitCode;       // native errors arrive cut to their low 8 bits
    const char* trace;  // the status that /D prints
    const char* sqlstate;
    const char* native;  // as the message names it
};

struct Driver {
    const char* kind;
    const char* dbSys;
    const char* tableOptions;  // after CREATE TABLE's column list
    const char* ownSections;   // statement file sections only this server has
    Failure noRow;             // NOROW: an UPDATE that matched nothing
    std::vector<Failure> failures;
    // A wrong password: the record's SQLSTATE, its native error (empty: the
    // driver's own, not checked) and a part of its text.
    const char* refusedSqlstate;
    const char* refusedNative;
    const char* refusedText;
};

// How the line of a refused login begins: the data source, then the driver's record.
std::string RefusedPrefix(const Driver& d, const std::string& dsn) {
    const std::string native = d.refusedNative;
    return "Verbindung '" + dsn + "' abgelehnt: ODBC-Fehler: SQLSTATE " +
           std::string(d.refusedSqlstate) + ", nativer Fehler " +
           (native.empty() ? "" : native + ": ");
}

void PrintTo(const Driver& d, std::ostream* os) {
    *os << d.kind;
}

const Driver kPostgres = {
    .kind = "postgres",
    .dbSys = "POSTGRES",
    .tableOptions = "",
    .ownSections = "",
    .noRow = {"NOROW", 100, "100", "", ""},
    // psqlODBC's native error for every server error is 1.
    .failures = {{"MISSING", 1, "1", "42P01", "1"}, {"DOUBLE", 1, "1", "23505", "1"}},
    .refusedSqlstate = "08001",
    .refusedNative = "",
    .refusedText = "password authentication failed",
};

const Driver kMariadb = {
    .kind = "mariadb",
    .dbSys = "MARIADB",
    .tableOptions = " ENGINE=InnoDB",
    .ownSections =
        "[INDEX]\nSQL001=CREATE INDEX `PRIMARY` ON e2e_auftrag (a(3))\n\n"
        "[ERRNO100]\nSQL001=SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 100\n\n",
    // Its driver reports a no-row UPDATE as success with a count of 0.
    .noRow = {"NOROW", 100, "100", "", ""},
    .failures = {{"MISSING", 1146 & 0xFF, "1146", "42S02", "1146"},
                 {"DOUBLE", 1062 & 0xFF, "1062", "23000", "1062"},
                 // 1280 is 0 in the low 8 bits: a failure never reads as success.
                 {"INDEX", 255, "1280", "42000", "1280"},
                 // A failure whose native error is 100 must not read as "no row".
                 {"ERRNO100", 255, "-1", "45000", "100"}},
    .refusedSqlstate = "28000",
    .refusedNative = "1045",
    .refusedText = "Access denied",
};

class ServerRun : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        const Driver& d = GetParam();
        ApplyEnvironment(WriteOdbcIni(job_.dir(), {server_}));
        Probe().Exec({T("DROP TABLE IF EXISTS e2e_auftrag"),
                      T("CREATE TABLE e2e_auftrag (id INTEGER PRIMARY KEY, status INTEGER, "
                        "a VARCHAR(20))" +
                        std::string(d.tableOptions)),
                      T("INSERT INTO e2e_auftrag VALUES (1, 0, 'x'), (2, 0, 'y')")});
        job_.WriteStatementFile(
            d.dbSys,
            T(std::string(d.ownSections) +
              "[SETSTATUS]\nSQL001=UPDATE e2e_auftrag SET status = $parm01\nSQL002=WHERE id = 1\n\n"
              "[NOROW]\nSQL001=UPDATE e2e_auftrag SET status = 1 WHERE id = 99\n\n"
              "[MISSING]\nSQL001=UPDATE e2e_fehlt SET status = 1\n\n"
              "[DOUBLE]\nSQL001=INSERT INTO e2e_auftrag VALUES (1, 5, 'z')\n"));
        job_.WriteSystemFile(conn_);
    }
    // Each test its own table: the tests may run side by side on a server.
    std::string T(std::string text) const {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string table = "e2e_" + test.substr(0, test.find('/'));
        for (auto at = text.find("e2e_auftrag"); at != std::string::npos;
             at = text.find("e2e_auftrag", at + table.size())) {
            text.replace(at, 11, table);
        }
        return text;
    }
    ::Probe Probe() { return ::Probe(server_.dsn, server_.user, server_.password); }
    std::string Rows() {
        return Probe().Query(T("SELECT id, status FROM e2e_auftrag ORDER BY id"));
    }
    Connection Wrong() const {
        Connection wrong = conn_;
        wrong.password += "-falsch";
        return wrong;
    }

    ServerInfo server_ = LoadServer(GetParam().kind);
    Job job_{{server_}};
    Connection conn_{GetParam().dbSys, server_.dsn, server_.user, server_.password};
};

TEST_P(ServerRun, TypicalRun) {
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              " Parm = '815'\n" + DbInfoBlock(conn_) +
                  T("\nStr GetIniValues\n"
                    "\nSQL-Statement :\n' UPDATE e2e_auftrag SET status = $parm01 WHERE id = "
                    "1'\n\n"
                    "\nSQL-Statement modifiziert:\n' UPDATE e2e_auftrag SET status = 815 WHERE "
                    "id = 1'\n\n"
                    "\n SQL-Fehler : 0\n"));
    EXPECT_EQ(r.err, "Betroffene Zeilen: 1\n");
    EXPECT_EQ(Rows(), "1|815,2|0");
    // The same again: its row holds the value already, but the UPDATE
    // matched it (MariaDB with FOUND_ROWS, as the data source sets it up).
    const ProcessResult again = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Rows(), "1|815,2|0");
}

// Quiet, a run tells by its exit code and, for a failure, the driver's
// record alone; traced, it prints its status, the record and the row count.
TEST_P(ServerRun, OutcomesBecomeExitCodes) {
    const Driver& d = GetParam();
    std::vector<Failure> cases = {d.noRow};
    cases.insert(cases.end(), d.failures.begin(), d.failures.end());
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.section);
        const ProcessResult quiet = job_.Run({c.section, "sys.ini", "1"});
        EXPECT_EQ(quiet.exitCode, c.exitCode);
        EXPECT_EQ(quiet.out, "");
        const bool failed = c.exitCode != 0 && c.exitCode != 100;
        EXPECT_EQ(quiet.err.empty(), !failed) << quiet.err;
        if (failed && *c.sqlstate != '\0') {
            EXPECT_TRUE(quiet.err.starts_with("ODBC-Fehler: SQLSTATE " + std::string(c.sqlstate)))
                << quiet.err;
        }
        const ProcessResult traced = job_.Run({c.section, "sys.ini", "/D"});
        EXPECT_EQ(traced.exitCode, c.exitCode);
        EXPECT_TRUE(traced.out.ends_with("\n SQL-Fehler : " + std::string(c.trace) + "\n"))
            << traced.out;
        if (*c.sqlstate == '\0') {
            // A driver that says "no row" by the count alone shows it too.
            EXPECT_TRUE(traced.err.empty() || traced.err == "Betroffene Zeilen: 0\n") << traced.err;
        } else {
            EXPECT_TRUE(traced.err.starts_with("ODBC-Fehler: SQLSTATE " + std::string(c.sqlstate) +
                                               ", nativer Fehler " + c.native + ": "))
                << traced.err;
        }
        EXPECT_EQ(Rows(), "1|0,2|0");
    }
}

TEST_P(ServerRun, WrongPasswordIsRefused) {
    const Driver& d = GetParam();
    job_.WriteSystemFile(Wrong());

    ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_TRUE(r.err.starts_with(RefusedPrefix(d, server_.dsn))) << r.err;
    EXPECT_EQ(r.err.find(Wrong().password), std::string::npos);

    r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = '815'\n" + DbInfoBlock(Wrong()) + "dbConnect_Status: -1\n");
    EXPECT_TRUE(r.err.starts_with(RefusedPrefix(d, server_.dsn))) << r.err;
    EXPECT_NE(r.err.find(d.refusedText), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find(server_.password), std::string::npos);
    }
    EXPECT_EQ(Rows(), "1|0,2|0");
}

// zandorex-check with --connect logs in and out and runs nothing: the
// statement on a table that does not exist passes, and no row changes.
TEST_P(ServerRun, CheckConnectsAndRunsNoStatement) {
    const Driver& d = GetParam();
    // The run's arguments: the database compiles what the run would send.
    ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "--connect", "815"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\nPASS: ok, Zeile 5: '********'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nVerbindung '" + server_.dsn + "': ok\nAnweisung: ok, './ZANDOREX." +
                         std::string(d.dbSys) + ".INI' [SETSTATUS]: ' UPDATE "),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(
        r.out.ends_with("\nAnweisung: von der Datenbank übersetzt, nichts ausgeführt: ok\n"))
        << r.out;
    EXPECT_EQ(r.out.find(server_.password), std::string::npos);
    // A table that is not there: the database says so, before any run.
    r = job_.Check({"MISSING", "sys.ini", "--connect", "815"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("\nAnweisung: die Datenbank lehnt sie ab: ODBC-Fehler: SQLSTATE "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Rows(), "1|0,2|0");

    job_.WriteSystemFile(Wrong());
    r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
    EXPECT_EQ(r.exitCode, 2);
    // The run's own line for it.
    EXPECT_NE(r.out.find("\nVerbindung '" + server_.dsn + "' abgelehnt: ODBC-Fehler: SQLSTATE " +
                         d.refusedSqlstate + ", "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(server_.password), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// A login without its LOGIN or PASS record: the server's refusal (the
// account's name, "no password supplied") follows; the missing record is
// the cause the run names.
TEST_P(ServerRun, AMissingLoginOrPassRecordIsTheCause) {
    const std::string db = "S;A;1\n1;DATABASE;" + job_.Seal(server_.dsn) + "\n";
    const std::string login = "S;A;3\n3;LOGIN;" + job_.Seal(conn_.login) + "\n";
    const std::string pass = "S;A;5\n5;PASS;" + job_.Seal(conn_.password) + "\n";
    const std::string dbSys = "S;A;7\n7;DB_SYSTEM;" + job_.Seal(GetParam().dbSys) + "\n";
    for (const auto& [file, name] :
         {std::pair{db + pass + dbSys, "LOGIN"}, std::pair{db + login + dbSys, "PASS"}}) {
        SCOPED_TRACE(name);
        job_.Write("sys.ini", file);
        const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err, std::string("Systemdatei 'sys.ini': kein Satz für ") + name + "\n");
    }
    EXPECT_EQ(Rows(), "1|0,2|0");
}

// psqlODBC's Debug = 1 on the data source writes the connect line, the
// password in it, to a file anyone may read: the check fails and does not
// connect, so no file of it holds the password.
TEST_P(ServerRun, CheckDoesNotConnectWhileALogWouldHoldThePassword) {
    if (std::string(GetParam().kind) != "postgres") GTEST_SKIP() << "a psqlODBC setting";
    const std::string section = server_.odbcIniSection;
    const std::string body = section.substr(section.find('\n'));
    {
        std::ofstream ini(job_.dir() + "/odbc.ini", std::ios::app);
        ini << "\n[zx_pg_debug]" << body << "\nDebug = 1\n";
    }
    Connection debug = conn_;
    debug.dsn = "zx_pg_debug";
    job_.WriteSystemFile(debug);
    const auto logs = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
            if (entry.path().filename().string().starts_with("mylog_"))
                names.insert(entry.path().string());
        return names;
    };
    const std::set<std::string> before = logs();
    const ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "--connect", "815"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("\nodbc.ini [zx_pg_debug]: Debug schreibt das Passwort nach /tmp/mylog_"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Verbindung"), std::string::npos) << r.out;
    for (const std::string& name : logs()) {
        if (before.count(name) != 0) continue;
        std::ifstream log(name);
        const std::string text(std::istreambuf_iterator<char>(log), {});
        EXPECT_EQ(text.find(server_.password), std::string::npos) << name;
    }
    EXPECT_EQ(Rows(), "1|0,2|0");
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerRun, ::testing::Values(kPostgres, kMariadb),
                         [](const auto& info) { return std::string(info.param.kind); });

// The server counts every client that goes without saying goodbye; only
// MariaDB shows the count.
using GoodbyeRun = ServerRun;

TEST_P(GoodbyeRun, EveryRunSaysGoodbyeToTheServer) {
    const std::string before = Probe().Query("SHOW GLOBAL STATUS LIKE 'Aborted_clients'");
    for (const char* section : {"SETSTATUS", "NOROW", "MISSING"}) {
        job_.Run({section, "sys.ini", "1"});
    }
    job_.WriteSystemFile(Wrong());
    EXPECT_EQ(job_.Run({"SETSTATUS", "sys.ini", "1"}).exitCode, 255);
    EXPECT_EQ(Probe().Query("SHOW GLOBAL STATUS LIKE 'Aborted_clients'"), before);
    EXPECT_EQ(Rows(), "1|1,2|0");
}

INSTANTIATE_TEST_SUITE_P(Drivers, GoodbyeRun, ::testing::Values(kMariadb),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
