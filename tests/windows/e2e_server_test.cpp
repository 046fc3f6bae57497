// ZANDOREX.EXE end to end against the PostgreSQL and MariaDB servers that
// scripts/test-windows starts: odbc32 and, under Wine, the host's 32-bit
// unixODBC and drivers behind it. The cases of the Linux runs, as a Windows
// caller sees them. Each server is named by ZANDOREX_WINE_<PG|MARIADB>_DSN,
// _USER and _PASSWORD_FILE (the password stays in its file).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/windows/e2e_support.h"

namespace {

// Wine runs with LC_ALL=C.UTF-8: an English interface language, so the
// cause lines are the English ones.

const char kKey[] = "WineServerKey";

struct Connection {
    std::string dbSys;
    std::string dsn;
    std::string login;
    std::string password;
};

std::optional<std::string> Env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return value;
}

// The DB-Informationen block that /D prints.
std::string DbInfoBlock(const Connection& c) {
    return "\n DB-Informationen:\n  DbSys    = '" + c.dbSys + "'\n  DbName   = '" + c.dsn +
           "'\n  Benutzer = '" + c.login + "'\n  Passwort = '********'\n";
}

// The /D trace of the one-line SETSTATUS statement with 815 for $parm01.
std::string SetStatusTrace(const Connection& c) {
    return " Parm = '815'\n" + DbInfoBlock(c) +
           "\nStr GetIniValues\n"
           "\nSQL-Statement :\n' UPDATE e2e_wine SET status = $parm01 WHERE id = 1'\n\n"
           "\nSQL-Statement modifiziert:\n' UPDATE e2e_wine SET status = 815 WHERE id = 1'\n\n"
           "\n SQL-Fehler : 0\n";
}

class ServerRun : public ::testing::Test {
protected:
    ServerRun(std::string prefix, std::string dbSys) : prefix_(prefix), dbSys_(dbSys) {}

    // Connects the test's own client and writes the job's files; skips when
    // the server is not set up (a plain ctest run outside scripts/test-windows).
    void Prepare(const std::vector<std::string>& setup, const std::string& statements) {
        const auto dsn = Env(prefix_ + "_DSN"), user = Env(prefix_ + "_USER"),
                   passwordFile = Env(prefix_ + "_PASSWORD_FILE");
        if (!dsn || !user || !passwordFile) {
            GTEST_SKIP() << prefix_ << "_DSN, _USER or _PASSWORD_FILE is not set "
                         << "(scripts/test-windows starts the server and sets them)";
        }
        conn_ = {dbSys_, *dsn, *user, ReadWholeFile(*passwordFile)};
        ASSERT_FALSE(conn_.password.empty()) << *passwordFile;
        db_ = std::make_unique<OdbcClient>(conn_.dsn, conn_.login, conn_.password);
        ASSERT_TRUE(db_->connected()) << conn_.dsn << ": " << db_->error();
        for (const std::string& sql : setup) ASSERT_TRUE(db_->Exec(sql)) << sql;
        dir_.Write("ZANDOREX." + dbSys_ + ".INI", Crlf(statements));
        WriteSystemFile(conn_);
    }

    void WriteSystemFile(const Connection& c) {
        dir_.Write("sys.ini", SystemFile({{"DATABASE", c.dsn},
                                          {"LOGIN", c.login},
                                          {"PASS", c.password},
                                          {"DB_SYSTEM", c.dbSys}},
                                         kKey));
    }

    ProcessResult Run(const std::vector<std::string>& args,
                      std::map<std::string, std::optional<std::string>> env = {}) {
        ProcessOptions options;
        options.cwd = dir_.path();
        options.env = std::move(env);
        options.env["ZANDOREX_KEY_FILE"] = dir_.Write("zx.key", kKey);
        return RunProcess(ZandorexPath(), args, options);
    }

    // Another client holds the lock on row 1: with ZANDOREX_TIMEOUT=2 the run
    // is cancelled at the deadline, exits 124 within a few seconds, and the
    // row stays as it was after the holder commits.
    void ExpectDeadlineOnLockWait() {
        OdbcClient holder(conn_.dsn, conn_.login, conn_.password);
        ASSERT_TRUE(holder.connected()) << holder.error();
        ASSERT_TRUE(holder.Exec("BEGIN"));
        ASSERT_TRUE(holder.Exec("UPDATE e2e_wine SET status = status WHERE id = 1"));
        const DWORD start = GetTickCount();
        const ProcessResult r =
            Run({"SETSTATUS", "sys.ini", "815", "/D"}, {{"ZANDOREX_TIMEOUT", "2"}});
        const DWORD took = GetTickCount() - start;
        EXPECT_EQ(r.exitCode, 124) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(Crlf("\n SQL-Fehler : 124\n"))) << r.out;
        EXPECT_LT(took, 2000u + 9000u);
        ASSERT_TRUE(holder.Exec("COMMIT"));
        Sleep(1500);
        EXPECT_EQ(Rows(), "1|0,2|0");
    }

    std::string Rows() { return db_->Rows("SELECT id, status FROM e2e_wine ORDER BY id"); }

    // A refused login: the connect status, the driver's one diagnostic line
    // (which must hold expected) and never the password; nothing changed.
    void ExpectRefused(const std::string& expected) {
        Connection wrong = conn_;
        wrong.password += "-falsch";
        WriteSystemFile(wrong);

        ProcessResult r = Run({"SETSTATUS", "sys.ini", "815"});
        // -1 exits as 255, so that `if errorlevel 1` catches it.
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, Crlf("dbConnect_Status: -1\n"));
        const std::string refused = "Connection '" + conn_.dsn + "' refused: ODBC error: SQLSTATE ";
        EXPECT_TRUE(r.err.starts_with(refused)) << r.err;

        r = Run({"SETSTATUS", "sys.ini", "815", "/D"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, Crlf(" Parm = '815'\n" + DbInfoBlock(wrong) + "dbConnect_Status: -1\n"));
        EXPECT_TRUE(r.err.starts_with(refused)) << r.err;
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("\r\n")) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        for (const std::string& text : {r.out, r.err}) {
            EXPECT_EQ(text.find(conn_.password), std::string::npos);
        }
        WriteSystemFile(conn_);
    }

    Connection conn_;
    std::unique_ptr<OdbcClient> db_;
    TempDir dir_;

private:
    std::string prefix_, dbSys_;
};

class PostgresWine : public ServerRun {
protected:
    PostgresWine() : ServerRun("ZANDOREX_WINE_PG", "POSTGRES") {}
    void SetUp() override {
        Prepare({"DROP TABLE IF EXISTS e2e_wine",
                 "CREATE TABLE e2e_wine (id INTEGER PRIMARY KEY, status INTEGER)",
                 "INSERT INTO e2e_wine VALUES (1, 0), (2, 0)"},
                "[SETSTATUS]\nSQL001=UPDATE e2e_wine SET status = $parm01\nSQL002=WHERE id = 1\n\n"
                "[NOROW]\nSQL001=UPDATE e2e_wine SET status = 1 WHERE id = 99\n\n"
                "[MISSING]\nSQL001=UPDATE e2e_fehlt SET status = 1\n");
    }
};

TEST_F(PostgresWine, TypicalRunAndTheOtherOutcomes) {
    ProcessResult r = Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Crlf(SetStatusTrace(conn_)));
    EXPECT_EQ(r.err, Crlf("Rows affected: 1\n"));
    EXPECT_EQ(Rows(), "1|815,2|0");

    r = Run({"NOROW", "sys.ini", "1"});
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out, "");
    r = Run({"MISSING", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 1);  // psqlODBC's native error for every server error
    EXPECT_TRUE(r.out.ends_with(Crlf("\n SQL-Fehler : 1\n"))) << r.out;
    EXPECT_TRUE(r.err.starts_with("ODBC error: SQLSTATE 42P01, native error 1: ")) << r.err;
    EXPECT_EQ(Rows(), "1|815,2|0");
}

TEST_F(PostgresWine, DeadlineOnALockWait) {
    ExpectDeadlineOnLockWait();
}

TEST_F(PostgresWine, WrongPasswordIsRefused) {
    ExpectRefused("password authentication failed");
    EXPECT_EQ(Rows(), "1|0,2|0");
}

class MariadbWine : public ServerRun {
protected:
    MariadbWine() : ServerRun("ZANDOREX_WINE_MARIADB", "MARIADB") {}
    void SetUp() override {
        Prepare({"DROP TABLE IF EXISTS e2e_wine",
                 "CREATE TABLE e2e_wine (id INTEGER PRIMARY KEY, status INTEGER, a VARCHAR(20)) "
                 "ENGINE=InnoDB",
                 "INSERT INTO e2e_wine VALUES (1, 0, 'x'), (2, 0, 'y')"},
                "[SETSTATUS]\nSQL001=UPDATE e2e_wine SET status = $parm01\nSQL002=WHERE id = 1\n\n"
                "[NOROW]\nSQL001=UPDATE e2e_wine SET status = 1 WHERE id = 99\n\n"
                "[MISSING]\nSQL001=UPDATE e2e_fehlt SET status = 1\n\n"
                "[DOUBLE]\nSQL001=INSERT INTO e2e_wine VALUES (1, 5, 'z')\n\n"
                "[INDEX]\nSQL001=CREATE INDEX `PRIMARY` ON e2e_wine (a(3))\n");
    }
};

TEST_F(MariadbWine, DeadlineOnALockWait) {
    ExpectDeadlineOnLockWait();
}

TEST_F(MariadbWine, TypicalRun) {
    const ProcessResult r = Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Crlf(SetStatusTrace(conn_)));
    EXPECT_EQ(r.err, Crlf("Rows affected: 1\n"));
    EXPECT_EQ(Rows(), "1|815,2|0");
}

// On Windows the native error is the exit code, all of it. A POSIX shell
// running wine sees less: the low 8 bits, and 1 where those are 0 (1146
// arrives as 122, 1280 as 1); a Windows parent, as here, gets the whole code.
TEST_F(MariadbWine, NativeErrorsBecomeExitCodes) {
    struct Case {
        const char* section;
        int exitCode;  // no row matched: 100 by the row count, as on the other drivers
    };
    for (const Case c :
         {Case{"NOROW", 100}, Case{"MISSING", 1146}, Case{"DOUBLE", 1062}, Case{"INDEX", 1280}}) {
        SCOPED_TRACE(c.section);
        const ProcessResult quiet = Run({c.section, "sys.ini", "1"});
        EXPECT_EQ(quiet.exitCode, c.exitCode);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err.empty(), c.exitCode == 0 || c.exitCode == 100) << quiet.err;
        const ProcessResult traced = Run({c.section, "sys.ini", "/D"});
        EXPECT_EQ(traced.exitCode, c.exitCode);
        const std::string status = std::to_string(c.exitCode);
        EXPECT_TRUE(traced.out.ends_with(Crlf("\n SQL-Fehler : " + status + "\n"))) << traced.out;
        if (c.exitCode != 0 && c.exitCode != 100) {
            EXPECT_NE(traced.err.find("native error " + status + ": "), std::string::npos)
                << traced.err;
        }
        EXPECT_EQ(Rows(), "1|0,2|0");
    }
}

// Every run disconnects, refused logins included: the server counts no
// client that went away without a goodbye.
TEST_F(MariadbWine, RefusedAndEveryRunSaysGoodbye) {
    const std::string before = db_->Rows("SHOW GLOBAL STATUS LIKE 'Aborted_clients'");
    for (const char* section : {"SETSTATUS", "NOROW", "MISSING"}) Run({section, "sys.ini", "1"});
    ExpectRefused("Access denied for user");
    EXPECT_EQ(db_->Rows("SHOW GLOBAL STATUS LIKE 'Aborted_clients'"), before);
    EXPECT_EQ(Rows(), "1|1,2|0");
}

}  // namespace
