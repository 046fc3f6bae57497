// The whole run through the built zandorex against the suite's PostgreSQL
// server and psqlODBC.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_job.h"

namespace {

// Checks how exit codes, output and table rows come out when psqlODBC sits below the tool. SetUp
// prepares odbc.ini, a fresh two-row table and the statement file, but not the system file: each
// test writes that itself, with the right login or a wrong one, before it starts a process. Rows
// and Probe log in with server_'s own values, so the table can still be read after a test has
// given the tool a bad password.
class PostgresRun : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyEnvironment(WriteOdbcIni(job_.dir(), {server_}));
        Probe().Exec({T("DROP TABLE IF EXISTS e2e_auftrag"),
                      T("CREATE TABLE e2e_auftrag (id INTEGER PRIMARY KEY, status INTEGER)"),
                      T("INSERT INTO e2e_auftrag VALUES (1, 0), (2, 0)")});
        // SQL001 and SQL002 are the pieces of one statement; the trace shows them joined with a
        // blank before each, as ' UPDATE ... WHERE id = 1'.
        job_.WriteStatementFile(
            "POSTGRES", T("[SETSTATUS]\nSQL001=UPDATE e2e_auftrag SET status = $parm01\n"
                          "SQL002=WHERE id = 1\n\n"
                          "[NOROW]\nSQL001=UPDATE e2e_auftrag SET status = 1 WHERE id = 99\n\n"
                          "[MISSING]\nSQL001=UPDATE e2e_fehlt SET status = 1\n"));
    }
    // Each test its own table: the tests may run side by side.
    std::string T(std::string text) const {
        const std::string table =
            std::string("e2e_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Continuing at + table.size() skips the inserted name, so text in it is not replaced
        // again.
        for (auto at = text.find("e2e_auftrag"); at != std::string::npos;
             at = text.find("e2e_auftrag", at + table.size())) {
            text.replace(at, 11, table);
        }
        return text;
    }
    ::Probe Probe() { return ::Probe(server_.dsn, server_.user, server_.password); }
    std::string Rows() { return Probe().Query(T("SELECT * FROM e2e_auftrag ORDER BY id")); }

    // Has to stay above job_ and conn_, whose initialisers use it.
    ServerInfo server_ = LoadServer("postgres");
    Job job_{{server_}};
    Connection conn_{"POSTGRES", server_.dsn, server_.user, server_.password};
};

TEST_F(PostgresRun, TypicalRunAndTheOtherOutcomes) {
    job_.WriteSystemFile(conn_);
    ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              " Parm = '815'\n" + DbInfoBlock(conn_) +
                  T("\nStr GetIniValues\n"
                    "\nSQL-Statement :\n' UPDATE e2e_auftrag SET status = $parm01 WHERE id = "
                    "1'\n\n"
                    "\nSQL-Statement modifiziert:\n' UPDATE e2e_auftrag SET status = 815 WHERE "
                    "id = 1'\n\n"
                    "\n SQL-Fehler : 0\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|815,2|0");

    // No row has id 99. With psqlODBC this ends as exit code 100, where the same statement over
    // MariaDB's driver gives 0.
    r = job_.Run({"NOROW", "sys.ini", "1"});
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out, "");
    r = job_.Run({"MISSING", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 1);  // psqlODBC's native error for every server error
    EXPECT_TRUE(r.err.starts_with("ODBC-Fehler: SQLSTATE 42P01, nativer Fehler 1: ")) << r.err;
    // Still the 815 of the first run: neither NOROW nor MISSING may write.
    EXPECT_EQ(Rows(), "1|815,2|0");
}

TEST_F(PostgresRun, WrongPasswordIsRefused) {
    Connection wrong = conn_;
    // The wrong password starts with the right one, so the searches for server_.password below
    // would find either of them in the output.
    wrong.password += "-falsch";
    job_.WriteSystemFile(wrong);

    ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "");

    r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = '815'\n" + DbInfoBlock(wrong) + "dbConnect_Status: -1\n");
    EXPECT_TRUE(r.err.starts_with("ODBC-Fehler: SQLSTATE 08001, nativer Fehler ")) << r.err;
    EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
    // The first line break must be the last character, so the record takes one line. An empty text
    // would pass as well, since find and size() - 1 then both give the largest size_t; the
    // starts_with above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find(server_.password), std::string::npos);
    }
    EXPECT_EQ(Rows(), "1|0,2|0");
}

// zandorex-check with --connect logs in and out and runs nothing: the
// statement on a table that does not exist passes, and no row changes.
TEST_F(PostgresRun, CheckConnectsAndRunsNoStatement) {
    job_.WriteSystemFile(conn_);
    for (const char* section : {"SETSTATUS", "MISSING"}) {
        SCOPED_TRACE(section);
        const ProcessResult r = job_.Check({section, "sys.ini", "--connect"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("\nPASS: ok, Zeile 5: '********'\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nAnweisung: ok, './ZANDOREX.POSTGRES.INI' [" + std::string(section) +
                             "]: ' UPDATE "),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(r.out.ends_with("\nVerbindung '" + server_.dsn + "': ok\n")) << r.out;
        EXPECT_EQ(r.out.find(server_.password), std::string::npos);
    }
    EXPECT_EQ(Rows(), "1|0,2|0");

    Connection wrong = conn_;
    wrong.password += "-falsch";
    job_.WriteSystemFile(wrong);
    const ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
    // The check answers a refused login with 2, while a run answers it with 255.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("\nVerbindung '" + server_.dsn + "': ODBC-Fehler: SQLSTATE 08001, "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(server_.password), std::string::npos);
    EXPECT_EQ(r.err, "");
}

}  // namespace
