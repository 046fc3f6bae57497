// Connecting and executing through MariaDB Connector/ODBC against the suite's
// MariaDB server (scripts/dbserver).
#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "tests/db/odbc_test_env.h"
#include "tests/db/session.h"
#include "tests/support/tempdir.h"

namespace {

class MariadbTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = LoadServer("mariadb");
        ApplyEnvironment(WriteOdbcIni(dir_.path(), {server_}));
        // Each test its own table: the tests may run side by side.
        table_ =
            std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Probe().Exec({"DROP TABLE IF EXISTS " + table_,
                      "CREATE TABLE " + table_ +
                          " (id INTEGER PRIMARY KEY, status INTEGER, a VARCHAR(20)) ENGINE=InnoDB",
                      "INSERT INTO " + table_ + " VALUES (1, 0, 'x'), (2, 0, 'y')"});
    }
    void TearDown() override { Probe().Exec({"DROP TABLE IF EXISTS " + table_}); }
    ::Probe Probe() { return ::Probe(server_.dsn, server_.user, server_.password); }
    std::string Rows() {
        return Probe().Query("SELECT id, status FROM " + table_ + " ORDER BY id");
    }

    TempDir dir_;
    ServerInfo server_;
    std::string table_;
};

TEST_F(MariadbTest, StatementsGiveTheRunStatus) {
    struct Case {
        std::string statement;
        int result;
        std::string sqlstate;  // empty: no record expected
        std::string rowsAfter;
    };
    const Case cases[] = {
        {"UPDATE " + table_ + " SET status = 815\n WHERE id = 1", 0, "", "1|815,2|0"},
        // MariaDB reports a no-row UPDATE as plain success.
        {"UPDATE " + table_ + " SET status = 5 WHERE id = 99", 0, "", "1|0,2|0"},
        {"UPDATE missing_table SET status = 5", 1146, "42S02", "1|0,2|0"},
        {"INSERT INTO " + table_ + " VALUES (1, 9, 'z')", 1062, "23000", "1|0,2|0"},
        // 1280 is 0 in the low 8 bits of an exit status: the front end must
        // not turn it into success; here it stays the native error.
        {"CREATE INDEX `PRIMARY` ON " + table_ + " (a(3))", 1280, "42000", "1|0,2|0"},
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
                EXPECT_EQ(db.LastError()->nativeError, c.result);
            }
            EXPECT_EQ(Rows(), c.rowsAfter);
        }
        Probe().Exec({"UPDATE " + table_ + " SET status = 0"});
    }
}

TEST_F(MariadbTest, WrongPasswordIsRefused) {
    for (const std::string& password :
         {server_.password + "x", server_.password.substr(0, 23), std::string()}) {
        Session db;
        EXPECT_EQ(Connect(db, server_.user, password, server_.dsn), -1);
        ASSERT_TRUE(db.LastError());
        EXPECT_EQ(db.LastError()->sqlstate, "28000");
        EXPECT_EQ(db.LastError()->nativeError, 1045);
        EXPECT_EQ(db.LastError()->message.find(server_.password), std::string::npos);
    }
}

// The server counts every client that goes without saying goodbye.
TEST_F(MariadbTest, ConnectionEndsCleanly) {
    const auto aborted = [&] { return Probe().Query("SHOW GLOBAL STATUS LIKE 'Aborted_clients'"); };
    const std::string before = aborted();
    for (int i = 0; i < 3; ++i) {
        Session db;
        ASSERT_EQ(Connect(db, server_.user, server_.password, server_.dsn), 0);
        EXPECT_EQ(Execute(db, "UPDATE " + table_ + " SET status = status + 1"), 0);
    }
    EXPECT_EQ(Rows(), "1|3,2|3");
    EXPECT_EQ(aborted(), before);
}

}  // namespace
