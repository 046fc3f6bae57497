// The whole run through the built zandorex against the suite's MariaDB
// server and MariaDB Connector/ODBC.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_job.h"

namespace {

// Runs zandorex as its own process and judges it from outside, by exit code, the two output
// streams and the rows left in the table. SetUp writes odbc.ini, creates a two-row table over a
// second connection, the Probe, and then writes the statement and system files that the run looks
// up by name. A test calls job_.Run with a section of the statement file and reads the table back
// through Rows. T puts the test's own table name into the SQL, so setup, statement file and
// expected trace have to go through it alike.
class MariadbRun : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyEnvironment(WriteOdbcIni(job_.dir(), {server_}));
        Probe().Exec({T("DROP TABLE IF EXISTS e2e_auftrag"),
                      T("CREATE TABLE e2e_auftrag (id INTEGER PRIMARY KEY, status INTEGER, "
                        "a VARCHAR(20)) ENGINE=InnoDB"),
                      T("INSERT INTO e2e_auftrag VALUES (1, 0, 'x'), (2, 0, 'y')")});
        job_.WriteStatementFile(
            "MARIADB",
            T("[SETSTATUS]\nSQL001=UPDATE e2e_auftrag SET status = $parm01\nSQL002=WHERE id = 1\n\n"
              "[NOROW]\nSQL001=UPDATE e2e_auftrag SET status = 1 WHERE id = 99\n\n"
              "[MISSING]\nSQL001=UPDATE e2e_fehlt SET status = 1\n\n"
              "[DOUBLE]\nSQL001=INSERT INTO e2e_auftrag VALUES (1, 5, 'z')\n\n"
              "[INDEX]\nSQL001=CREATE INDEX `PRIMARY` ON e2e_auftrag (a(3))\n\n"
              "[ERRNO100]\nSQL001=SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 100\n"));
        job_.WriteSystemFile(conn_);
    }
    // Each test its own table: the tests may run side by side.
    std::string T(std::string text) const {
        // In TypicalRun the texts that name e2e_auftrag use e2e_TypicalRun instead; e2e_fehlt is
        // left as it is, so [MISSING] still names a table that SetUp does not create.
        const std::string table =
            std::string("e2e_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The search goes on behind the name just put in, so a test name that contained the
        // placeholder could not make the loop run forever. 11 is the length of e2e_auftrag.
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

    // Declared first because members are initialised in this order and both job_ and conn_ read
    // server_.
    ServerInfo server_ = LoadServer("mariadb");
    Job job_{{server_}};
    Connection conn_{"MARIADB", server_.dsn, server_.user, server_.password};
};

TEST_F(MariadbRun, TypicalRun) {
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
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|815,2|0");
}

// Native errors as exit codes: only the low 8 bits reach the caller, and a
// failure never reads as success or as "no row matched".
TEST_F(MariadbRun, NativeErrorsBecomeExitCodes) {
    struct Case {
        const char* section;
        int exitCode;
        const char* trace;  // the status that /D prints
    };
    // 1146 & 0xFF is 122 and 1062 & 0xFF is 38. 1280 is 5 * 256, so its low byte is 0 and 255 has
    // to stand in for it.
    for (const Case c : {Case{"NOROW", 0, "0"}, Case{"MISSING", 1146 & 0xFF, "1146"},
                         Case{"DOUBLE", 1062 & 0xFF, "1062"}, Case{"INDEX", 255, "1280"},
                         // A failure whose native error is 100 must not read as "no row".
                         Case{"ERRNO100", 255, "-1"}}) {
        SCOPED_TRACE(c.section);
        const ProcessResult quiet = job_.Run({c.section, "sys.ini", "1"});
        EXPECT_EQ(quiet.exitCode, c.exitCode);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
        const ProcessResult traced = job_.Run({c.section, "sys.ini", "/D"});
        EXPECT_EQ(traced.exitCode, c.exitCode);
        EXPECT_TRUE(traced.out.ends_with("\n SQL-Fehler : " + std::string(c.trace) + "\n"))
            << traced.out;
        if (c.exitCode != 0) {
            // The trace shows -1 in place of a native 100, but the message still has to name 100.
            const std::string native = c.trace == std::string("-1") ? "100" : c.trace;
            EXPECT_NE(traced.err.find("nativer Fehler " + native + ": "), std::string::npos)
                << traced.err;
        }
        EXPECT_EQ(Rows(), "1|0,2|0");
    }
}

TEST_F(MariadbRun, EveryRunSaysGoodbyeToTheServer) {
    // The counter belongs to the whole server, so another client that drops its connection between
    // the two readings changes it too.
    const std::string before = Probe().Query("SHOW GLOBAL STATUS LIKE 'Aborted_clients'");
    for (const char* section : {"SETSTATUS", "NOROW", "MISSING"}) {
        job_.Run({section, "sys.ini", "1"});
    }
    Connection wrong = conn_;
    wrong.password = "falsch";
    job_.WriteSystemFile(wrong);
    EXPECT_EQ(job_.Run({"SETSTATUS", "sys.ini", "1"}).exitCode, 255);
    EXPECT_EQ(Probe().Query("SHOW GLOBAL STATUS LIKE 'Aborted_clients'"), before);
    EXPECT_EQ(Rows(), "1|1,2|0");
}

}  // namespace
