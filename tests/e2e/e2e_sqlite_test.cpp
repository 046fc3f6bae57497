// The whole run through the built zandorex: SQLite through its real ODBC
// driver, and the fake driver for the codes no real driver gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_job.h"

namespace {

const char* const kStatements =
    "[SETSTATUS]\n"
    "SQL001=UPDATE auftrag SET status = $parm01\n"
    "SQL002=WHERE id = 1\n"
    "\n"
    "[SETNAME]\n"
    "SQL001=UPDATE auftrag SET status = $parm01,\n"
    "SQL002=name = '$parm02' WHERE id = 2\n"
    "\n"
    "[NOROW]\n"
    "SQL001=UPDATE auftrag SET status = 1 WHERE id = 99\n"
    "\n"
    "[MISSING]\n"
    "SQL001=UPDATE fehlt SET status = 1\n"
    "\n"
    "[DOUBLE]\n"
    "SQL001=INSERT INTO auftrag VALUES (1, 0, 'x')\n";

class SqliteRun : public ::testing::Test {
protected:
    void SetUp() override {
        job_.WriteSystemFile(conn_);
        job_.WriteStatementFile("SQLITE", kStatements);
        ApplyEnvironment(WriteOdbcIni(job_.dir()));
        Probe(kSqliteDsn, "", "")
            .Exec({"CREATE TABLE auftrag (id INTEGER PRIMARY KEY, status INTEGER, name TEXT)",
                   "INSERT INTO auftrag VALUES (1, 0, 'a'), (2, 0, 'b')"});
    }
    std::string Rows() {
        return Probe(kSqliteDsn, "", "").Query("SELECT * FROM auftrag ORDER BY id");
    }

    Job job_;
    Connection conn_{"SQLITE", kSqliteDsn, "zx_user", "zx-geheim-0815"};
};

TEST_F(SqliteRun, TypicalRunWithTrace) {
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              " Parm = '815'\n" + DbInfoBlock(conn_) +
                  "\nStr GetIniValues\n"
                  "\nSQL-Statement :\n' UPDATE auftrag SET status = $parm01 WHERE id = 1'\n\n"
                  "\nSQL-Statement modifiziert:\n' UPDATE auftrag SET status = 815 WHERE "
                  "id = 1'\n\n"
                  "\n SQL-Fehler : 0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|815|a,2|0|b");
}

TEST_F(SqliteRun, TwoLinesTwoParametersWhereverTheSwitchStands) {
    const std::string expected =
        " Parm = '7'\n Parm = 'neu'\n" + DbInfoBlock(conn_) +
        "\nStr GetIniValues\n"
        "\nSQL-Statement :\n' UPDATE auftrag SET status = $parm01, name = '$parm02' WHERE id = "
        "2'\n\n"
        "\nSQL-Statement modifiziert:\n' UPDATE auftrag SET status = 7, name = 'neu' WHERE id = "
        "2'\n\n"
        "\n SQL-Fehler : 0\n";
    const std::vector<std::vector<std::string>> calls = {
        {"SETNAME", "sys.ini", "/D", "7", "neu"},
        {"SETNAME", "sys.ini", "7", "neu", "/d"},
        {"SETNAME", "sys.ini", "7", "/D", "neu"},
    };
    for (const auto& args : calls) {
        SCOPED_TRACE(args[2] + " " + args[3] + " " + args[4]);
        Probe(kSqliteDsn, "", "").Exec({"UPDATE auftrag SET status = 0, name = 'b' WHERE id = 2"});
        const ProcessResult r = job_.Run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(Rows(), "1|0|a,2|7|neu");
    }
}

TEST_F(SqliteRun, OutcomesWithoutTraceAreTheExitCodeAlone) {
    struct Case {
        const char* section;
        int exitCode;
    };
    for (const Case c : {Case{"SETSTATUS", 0}, Case{"NOROW", 100}, Case{"MISSING", 1},
                         Case{"DOUBLE", 19}, Case{"NOSUCH", 3}}) {
        SCOPED_TRACE(c.section);
        Probe(kSqliteDsn, "", "").Exec({"UPDATE auftrag SET status = 0"});
        const ProcessResult r = job_.Run({c.section, "sys.ini", "3"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Rows(), c.exitCode == 0 ? "1|3|a,2|0|b" : "1|0|a,2|0|b");
    }
}

TEST_F(SqliteRun, FailedStatementTracesTheDriversWordsOnOneLine) {
    const ProcessResult r = job_.Run({"MISSING", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, DbInfoBlock(conn_) +
                         "\nStr GetIniValues\n"
                         "\nSQL-Statement :\n' UPDATE fehlt SET status = 1'\n\n"
                         "\nSQL-Statement modifiziert:\n' UPDATE fehlt SET status = 1'\n\n"
                         "\n SQL-Fehler : 1\n");
    EXPECT_TRUE(r.err.starts_with("ODBC-Fehler: SQLSTATE HY000, nativer Fehler 1: ")) << r.err;
    EXPECT_NE(r.err.find("fehlt"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST_F(SqliteRun, MissingSectionStopsAfterTheReadTrace) {
    const ProcessResult r = job_.Run({"NOSUCH", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, " Parm = '815'\n" + DbInfoBlock(conn_) + "\nStr GetIniValues\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

TEST_F(SqliteRun, DataSourceNameTooLongIsDroppedAndTheConnectRefused) {
    conn_.dsn = std::string(41, 'd');
    job_.WriteSystemFile(conn_);
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 255);  // -1
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// The fake driver: what the tool does with the codes no real driver gives,
// and that it ends the connection and gives back every handle.
class FakeRun : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = job_.dir() + "/calls.log";
        job_.options.env["ZANDOREX_FAKE_LOG"] = log_;
        job_.WriteStatementFile("FAKE",
                                "[RUN]\nSQL001=FAKE $parm01\n\n[TWO]\nSQL001=FAKE ERROR\nSQL002="
                                "$parm01\n");
    }
    std::string Log() {
        std::ifstream f(log_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    Job job_;
    std::string log_;
};

TEST_F(FakeRun, ReturnCodesBecomeTheExitStatus) {
    job_.WriteSystemFile({"FAKE", kFakeDsn, "tester", "secret"});
    struct Case {
        const char* parm;
        int exitCode;
    };
    for (const Case c : {Case{"WITH_INFO", 0}, Case{"NO_DATA", 100}, Case{"NEED_DATA", 99},
                         Case{"STILL_EXECUTING", 2}, Case{"ERROR_NO_DIAG", 255},
                         Case{"ERROR 208", 208}, Case{"ERROR 256", 255}, Case{"ERROR 356", 255}}) {
        SCOPED_TRACE(c.parm);
        std::remove(log_.c_str());
        const ProcessResult r = job_.Run({"RUN", "sys.ini", c.parm});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const std::string log = Log();
        EXPECT_NE(log.find("text= FAKE " + std::string(c.parm) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("SQLDisconnect\nSQLFreeHandle DBC\nSQLFreeHandle ENV\n"),
                  std::string::npos)
            << log;
    }
}

TEST_F(FakeRun, DiagnosticLineOnlyWithTraceAndOnlyAfterAnError) {
    job_.WriteSystemFile({"FAKE", kFakeDsn, "tester", "secret"});
    const ProcessResult r = job_.Run({"TWO", "sys.ini", "208", "/D"});
    EXPECT_EQ(r.exitCode, 208);
    EXPECT_EQ(r.err,
              "ODBC-Fehler: SQLSTATE 42000, nativer Fehler 208: [fake] first line  second "
              "line third\n");
    EXPECT_TRUE(r.out.ends_with("\n SQL-Fehler : 208\n")) << r.out;

    for (const char* parm : {"ERROR_NO_DIAG", "NO_DATA", "WITH_INFO"}) {
        SCOPED_TRACE(parm);
        EXPECT_EQ(job_.Run({"RUN", "sys.ini", parm, "/D"}).err, "");
    }
}

TEST_F(FakeRun, RefusedConnection) {
    const Connection refused{"FAKE", kFakeDsn, "refuse", "geheim-123"};
    job_.WriteSystemFile(refused);
    ProcessResult r = job_.Run({"RUN", "sys.ini", "WITH_INFO"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "");

    r = job_.Run({"RUN", "sys.ini", "WITH_INFO", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = 'WITH_INFO'\n" + DbInfoBlock(refused) + "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err,
              "ODBC-Fehler: SQLSTATE 28000, nativer Fehler 1045: [unixODBC][fake] Zugang "
              "verweigert fuer diesen Benutzer\n");
    EXPECT_EQ(Log().find("SQLExecDirect"), std::string::npos);
}

TEST_F(FakeRun, ConnectWithInfoRuns) {
    job_.WriteSystemFile({"FAKE", kFakeDsn, "with_info", "secret"});
    const ProcessResult r = job_.Run({"RUN", "sys.ini", "NO_DATA"});
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out, "");
}

}  // namespace
