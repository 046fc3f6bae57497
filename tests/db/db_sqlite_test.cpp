// Connecting and executing through unixODBC and the SQLite3 ODBC driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/guard.h"
#include "app/setup.h"
#include "db/odbc.h"
#include "platform/secret_string.h"
#include "tests/db/odbc_test_env.h"
#include "tests/db/session.h"
#include "tests/support/tempdir.h"

namespace {

// Runs Connect, Execute and Compile against a real SQLite file in a temporary folder and compares
// the status or verdict with the rows that a separate connection then reads. SetUp has to register
// the data source before Fresh can open it and build the table. Loops whose statements change rows
// call Fresh for each case, while the compile test leaves the table alone so that an unwanted
// change would show.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyEnvironment(WriteOdbcIni(dir_.path()));
        Fresh();
    }
    // A new database with two rows.
    void Fresh() {
        // The old file has to go first, or CREATE TABLE would fail on the existing t. On the first
        // call there is nothing to remove, and that failure is ignored.
        std::remove((dir_.path() + "/test.db").c_str());
        Probe(kSqliteDsn, "", "")
            .Exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, status INTEGER, name TEXT UNIQUE)",
                   "INSERT INTO t VALUES (1, 0, 'a'), (2, 0, 'b')"});
    }
    // Columns are joined by "|" and rows by ",", so a fresh table reads "1|0|a,2|0|b". ORDER BY
    // keeps the text the same from run to run.
    std::string Rows() { return Probe(kSqliteDsn, "", "").Query("SELECT * FROM t ORDER BY id"); }

    TempDir dir_;
};

// Where a record is expected, the result is also its native error: the second 'a' breaks the
// UNIQUE name and gives 19 in both places. The UPDATE for id 99 matches no row and gives 100
// without a record.
struct Case {
    const char* statement;
    int result;
    const char* rowsAfter;
    bool diag;  // a diagnostic record is expected
};

TEST_F(SqliteTest, ExecuteGivesTheRunStatusAndLeavesTheRowsAsTheDriverDid) {
    const Case cases[] = {
        {"UPDATE t SET status = 815 WHERE id = 1", 0, "1|815|a,2|0|b", false},
        // Two lines, as the statement file joins them.
        {"UPDATE t SET status = 7\n WHERE name = 'b'", 0, "1|0|a,2|7|b", false},
        {"UPDATE t SET status = 5 WHERE id = 99", 100, "1|0|a,2|0|b", false},
        {"UPDATE missing SET status = 5", 1, "1|0|a,2|0|b", true},
        {"INSERT INTO t VALUES (3, 0, 'a')", 19, "1|0|a,2|0|b", true},
        {"UPDATE t SET nosuchcolumn = 1", 1, "1|0|a,2|0|b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Without this, the 815 of the first case would still stand in the rows the second one
        // expects.
        Fresh();
        {
            Session db;
            ASSERT_EQ(Connect(db, "", "", kSqliteDsn), 0);
            EXPECT_FALSE(db.LastError());
            EXPECT_EQ(Execute(db, c.statement), c.result);
            ASSERT_EQ(db.LastError().has_value(), c.diag);
            if (c.diag) {
                EXPECT_EQ(db.LastError()->nativeError, c.result);
                // Only the length of the SQLSTATE is checked, which is five characters by the ODBC
                // standard; its value is left open.
                EXPECT_EQ(db.LastError()->sqlstate.size(), 5u);
                EXPECT_FALSE(db.LastError()->message.empty());
            }
            // No transaction of ours: the driver's autocommit already made it visible.
            EXPECT_EQ(Rows(), c.rowsAfter);
        }
        // Read again after the session has ended, to show that closing the connection neither
        // undoes nor adds anything.
        EXPECT_EQ(Rows(), c.rowsAfter);
    }
}

TEST_F(SqliteTest, LongStatementIsPassedWhole) {
    const std::string name(5000, 'x');
    Session db;
    ASSERT_EQ(Connect(db, "", "", kSqliteDsn), 0);
    EXPECT_EQ(Execute(db, "UPDATE t SET name = '" + name + "' WHERE id = 2"), 0);
    // This comparison can only vouch for the first 511 characters, so the next line has SQLite
    // count the stored name itself.
    EXPECT_EQ(Rows(), "1|0|a,2|0|" + name.substr(0, 511));  // the probe reads 511 bytes
    EXPECT_EQ(Probe(kSqliteDsn, "", "").Query("SELECT length(name) FROM t WHERE id = 2"), "5000");
}

TEST_F(SqliteTest, ErrorOfOneStatementDoesNotStickToTheNext) {
    Session db;
    ASSERT_EQ(Connect(db, "", "", kSqliteDsn), 0);
    EXPECT_EQ(Execute(db, "UPDATE missing SET a = 1"), 1);
    EXPECT_TRUE(db.LastError());
    // Uses the same session on purpose: the record of the failed statement must be gone after one
    // that succeeds.
    EXPECT_EQ(Execute(db, "UPDATE t SET status = 1 WHERE id = 1"), 0);
    EXPECT_FALSE(db.LastError());
    EXPECT_EQ(Rows(), "1|1|a,2|0|b");
}

TEST_F(SqliteTest, UnknownOrEmptyDataSourceIsRefused) {
    for (const char* dsn : {"no_such_source", ""}) {
        SCOPED_TRACE(dsn);
        Session db;
        EXPECT_EQ(Connect(db, "user", "secret", dsn), -1);
        ASSERT_TRUE(db.LastError());
        EXPECT_EQ(db.LastError()->sqlstate, "IM002");  // the driver manager's own record
        // Nothing to run on a refused connection.
        EXPECT_EQ(Execute(db, "UPDATE t SET status = 1"), -1);
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// Once the driver has had the password, connected or not, the set-up's own
// buffer of it holds zeros.
TEST_F(SqliteTest, PasswordIsWipedOnceTheConnectionIsTried) {
    const struct {
        const char* dsn;
        db::Outcome outcome;
    } cases[] = {{kSqliteDsn, db::Outcome::kSuccess},
                 {"no_such_source", db::Outcome::kError},
                 {"a_data_source_name_longer_than_the_driver_manager_takes", db::Outcome::kError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        app::SetUp setup("sys.ini");
        const app::Guard guard(std::nullopt);
        setup.Values().database = platform::SecretString(c.dsn);
        setup.Values().login = platform::SecretString("user");
        // One short enough to sit in the object, one on the heap.
        for (const std::string& password : {std::string("pw4U"), std::string(40, 'p')}) {
            // Set again for each attempt, because the one before has overwritten it with zeros.
            setup.Values().password = platform::SecretString(password);
            // Taken before Connect, so that the check below reads the very bytes that held the
            // password.
            const char* storage = setup.Values().password.CStr();
            db::Connection connection;
            EXPECT_EQ(setup.Connect(connection, guard, 0).outcome, c.outcome);
            // If the buffer had been replaced, the old pointer might no longer be valid and zeros
            // in a new one would prove nothing; the test stops before reading it.
            ASSERT_EQ(setup.Values().password.CStr(), storage);
            for (std::size_t i = 0; i < password.size(); ++i) EXPECT_EQ(storage[i], '\0') << i;
        }
    }
}

// EXPLAIN has SQLite compile every kind of statement, DDL included, and run
// none; the driver refuses a batch of data changes as it does when run.
TEST_F(SqliteTest, CompileGivesTheDatabasesVerdictAndRunsNothing) {
    // The two counts are passed to Compile beside the text: "UPDATE t SET status = ? WHERE id = ?"
    // goes with 2 markers and 1 statement. The last field matters for the batch that cannot be
    // checked, so the other cases leave it at its default.
    struct Case {
        const char* statement;
        std::size_t markers;
        std::size_t statements;
        db::VerdictKind kind;
        db::Unchecked unchecked = db::Unchecked::kNothing;
    };
    using enum db::VerdictKind;
    const Case cases[] = {
        {"UPDATE t SET nosuch = 1 WHERE id = 1", 0, 1, kRefused},
        {"UPDAT t SET status = 1", 0, 1, kRefused},
        {"UPDATE t SET status = ? WHERE id = ?", 2, 1, kCheckedOk},
        {"UPDATE t SET status = 5\n WHERE id = 1", 0, 1, kCheckedOk},
        {"UPDATE missing SET status = ?", 1, 1, kRefused},
        {"CREATE TABLE t_new (x INTEGER)", 0, 1, kCheckedOk},
        {"CREATE TABLE t (x INTEGER)", 0, 1, kRefused},         // it exists
        {"EXPLAIN UPDATE t SET status = 1", 0, 1, kCheckedOk},  // compiled as it stands
        {"UPDATE t SET status = 1; UPDATE t SET status = 2", 0, 2, kRefused},
        {"CREATE TABLE t_new (x); UPDATE t SET status = 2", 0, 2, kNotCheckable,
         db::Unchecked::kBatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            Session db;
            ASSERT_EQ(Connect(db, "", "", kSqliteDsn), 0);
            const db::Verdict v = Compile(db, c.statement, c.markers, c.statements);
            EXPECT_EQ(v.kind, c.kind);
            EXPECT_EQ(v.unchecked, c.unchecked);
            // A record has to come with a refusal and with no other verdict, not even with
            // kNotCheckable.
            ASSERT_EQ(v.diagnostic.has_value(), c.kind == kRefused);
            if (v.diagnostic) {
                EXPECT_FALSE(v.diagnostic->message.empty());
            }
        }
        // The table is not rebuilt between cases, so a statement that did run would fail this
        // check here and could upset the later ones too.
        EXPECT_EQ(Rows(), "1|0|a,2|0|b");
        // The only table may be t: a t_new in the list would mean that a CREATE TABLE was carried
        // out and not just compiled.
        EXPECT_EQ(
            Probe(kSqliteDsn, "", "").Query("SELECT name FROM sqlite_master WHERE type = 'table'"),
            "t");
    }
}

}  // namespace
