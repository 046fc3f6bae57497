// Connecting and executing through psqlODBC against the suite's PostgreSQL
// server (scripts/dbserver).
#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "tests/db/odbc_test_env.h"
#include "tests/db/session.h"
#include "tests/support/tempdir.h"

namespace {

// Prepares a two-row table through a Probe, runs the statement under test in a Session and reads
// the rows back through another Probe.
class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = LoadServer("postgres");
        // Has to come before the first Probe(), which connects by the data source name written
        // here.
        ApplyEnvironment(WriteOdbcIni(dir_.path(), {server_}));
        // Each test its own table: the tests may run side by side.
        table_ =
            std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The DROP clears away what an interrupted run may have left, which would make the CREATE
        // fail.
        Probe().Exec({"DROP TABLE IF EXISTS " + table_,
                      "CREATE TABLE " + table_ + " (id INTEGER PRIMARY KEY, status INTEGER)",
                      "INSERT INTO " + table_ + " VALUES (1, 0), (2, 0)"});
    }
    void TearDown() override { Probe().Exec({"DROP TABLE IF EXISTS " + table_}); }
    ::Probe Probe() { return ::Probe(server_.dsn, server_.user, server_.password); }
    // Rows come back as "id|status" joined by commas. Without ORDER BY an updated row could change
    // its place and break the comparison.
    std::string Rows() { return Probe().Query("SELECT * FROM " + table_ + " ORDER BY id"); }

    TempDir dir_;
    ServerInfo server_;
    std::string table_;
};

TEST_F(PostgresTest, StatementsGiveTheRunStatus) {
    struct Case {
        std::string statement;
        int result;
        std::string sqlstate;  // empty: no record expected
        std::string rowsAfter;
    };
    // An UPDATE that matches no row gives 100 and no record. The three server errors share result
    // 1, so the SQLSTATE is what tells them apart, and the rows must be unchanged after each.
    const Case cases[] = {
        {"UPDATE " + table_ + " SET status = 815\n WHERE id = 1", 0, "", "1|815,2|0"},
        {"UPDATE " + table_ + " SET status = 5 WHERE id = 99", 100, "", "1|0,2|0"},
        // psqlODBC gives native error 1 for every server error.
        {"UPDATE missing_table SET status = 5", 1, "42P01", "1|0,2|0"},
        {"INSERT INTO " + table_ + " VALUES (1, 9)", 1, "23505", "1|0,2|0"},
        {"UPDATE " + table_ + " SET status = 1 / 0", 1, "22012", "1|0,2|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            Session db;
            ASSERT_EQ(Connect(db, server_.user, server_.password, server_.dsn), 0);
            EXPECT_EQ(Execute(db, c.statement), c.result);
            ASSERT_EQ(db.LastError().has_value(), !c.sqlstate.empty());
            if (db.LastError()) {
                EXPECT_EQ(db.LastError()->sqlstate, c.sqlstate);
                EXPECT_EQ(db.LastError()->nativeError, 1);
            }
            // Committed by the driver's default mode, seen by another session.
            EXPECT_EQ(Rows(), c.rowsAfter);
        }
        // SetUp() runs once for all cases, so the first one's 815 must be undone. Resetting status
        // is enough: the only INSERT fails on the existing id 1.
        Probe().Exec({"UPDATE " + table_ + " SET status = 0"});
    }
}

TEST_F(PostgresTest, WrongPasswordIsRefused) {
    // One character too many, the first 23 characters, and none. The second is a wrong password
    // only while the real one is longer than 23.
    for (const std::string& password :
         {server_.password + "x", server_.password.substr(0, 23), std::string()}) {
        Session db;
        EXPECT_EQ(Connect(db, server_.user, password, server_.dsn), -1);
        ASSERT_TRUE(db.LastError());
        EXPECT_EQ(db.LastError()->sqlstate, "08001");
        // "password authentication failed", or "no password supplied" for none.
        EXPECT_NE(db.LastError()->message.find("password"), std::string::npos)
            << db.LastError()->message;
        // The first attempt contains the real password, so a message that echoed it would be
        // caught here.
        EXPECT_EQ(db.LastError()->message.find(server_.password), std::string::npos);
    }
    // The right password still works after the refusals, and the table is untouched.
    EXPECT_EQ(Rows(), "1|0,2|0");
}

}  // namespace
