// Connecting and executing through psqlODBC and MariaDB Connector/ODBC
// against the suite's servers (scripts/dbserver), as one table over the two
// drivers: what differs between them is the driver's row of expectations.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/db/odbc_test_env.h"
#include "tests/db/session.h"
#include "tests/support/tempdir.h"

namespace {

struct Outcome {
    int result;
    std::string sqlstate;  // empty: no record expected
    int nativeError;
};

struct StatementCase {
    std::string statement;  // "@t" stands for the test's table
    Outcome outcome;
};

// What Compile is to answer: for a refusal, the SQLSTATE of the record.
struct Verdict {
    db::VerdictKind kind;
    db::Unchecked unchecked;
    std::string sqlstate;
};

constexpr auto kOk = db::VerdictKind::kCheckedOk;
constexpr auto kRefused = db::VerdictKind::kRefused;
constexpr auto kNotCheckable = db::VerdictKind::kNotCheckable;
constexpr auto kNothing = db::Unchecked::kNothing;

struct Driver {
    const char* kind;
    const char* tableOptions;  // after CREATE TABLE's column list
    Outcome noRow;             // an UPDATE that matched nothing
    Outcome missingTable;
    Outcome duplicateKey;
    std::vector<StatementCase> ownCases;  // failures only this server gives
    std::string refusedSqlstate;          // a wrong password
    std::optional<int> refusedNative;     // none: the driver's own, not checked
    std::string refusedMessage;           // a part of its text; empty: not checked
    Verdict unknownColumn;
    Verdict syntaxError;
    Verdict definition;  // a CREATE TABLE
    Verdict batch;       // two valid UPDATEs
};

void PrintTo(const Driver& d, std::ostream* os) {
    *os << d.kind;
}

const Driver kPostgres = {
    .kind = "postgres",
    .tableOptions = "",
    .noRow = {100, "", 0},
    // psqlODBC gives native error 1 for every server error.
    .missingTable = {1, "42P01", 1},
    .duplicateKey = {1, "23505", 1},
    .ownCases = {{"UPDATE @t SET status = 1 / 0", {1, "22012", 1}}},
    .refusedSqlstate = "08001",
    .refusedNative = std::nullopt,
    // "password authentication failed", or "no password supplied" for none.
    .refusedMessage = "password",
    .unknownColumn = {kRefused, kNothing, "42703"},
    .syntaxError = {kRefused, kNothing, "42601"},
    .definition = {kNotCheckable, db::Unchecked::kDefinition, ""},
    .batch = {kNotCheckable, db::Unchecked::kBatch, ""},
};

const Driver kMariadb = {
    .kind = "mariadb",
    .tableOptions = " ENGINE=InnoDB",
    // MariaDB reports a no-row UPDATE as plain success.
    .noRow = {0, "", 0},
    .missingTable = {1146, "42S02", 1146},
    .duplicateKey = {1062, "23000", 1062},
    // 1280 is 0 in the low 8 bits of an exit status: the front end must not
    // turn it into success; here it stays the native error.
    .ownCases = {{"CREATE INDEX `PRIMARY` ON @t (a(3))", {1280, "42000", 1280}}},
    .refusedSqlstate = "28000",
    .refusedNative = 1045,
    .refusedMessage = "",
    .unknownColumn = {kRefused, kNothing, "42S22"},
    .syntaxError = {kRefused, kNothing, "42000"},
    .definition = {kNotCheckable, db::Unchecked::kDefinition, ""},
    // The data source does not allow several statements: refused, as the
    // execution is.
    .batch = {kRefused, kNothing, "42000"},
};

class ServerTest : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        server_ = LoadServer(GetParam().kind);
        ApplyEnvironment(WriteOdbcIni(dir_.path(), {server_}));
        // Each test its own table: the tests may run side by side.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        table_ = "t_" + test.substr(0, test.find('/'));
        Probe().Exec({"DROP TABLE IF EXISTS " + table_,
                      "CREATE TABLE " + table_ +
                          " (id INTEGER PRIMARY KEY, status INTEGER, a VARCHAR(20))" +
                          GetParam().tableOptions,
                      "INSERT INTO " + table_ + " VALUES (1, 0, 'x'), (2, 0, 'y')"});
    }
    void TearDown() override { Probe().Exec({"DROP TABLE IF EXISTS " + table_}); }
    ::Probe Probe() { return ::Probe(server_.dsn, server_.user, server_.password); }
    std::string Rows() {
        return Probe().Query("SELECT id, status FROM " + table_ + " ORDER BY id");
    }
    std::string T(std::string text) const {
        for (auto at = text.find("@t"); at != std::string::npos;
             at = text.find("@t", at + table_.size())) {
            text.replace(at, 2, table_);
        }
        return text;
    }

    TempDir dir_;
    ServerInfo server_;
    std::string table_;
};

TEST_P(ServerTest, StatementsGiveTheRunStatus) {
    const Driver& d = GetParam();
    struct Case {
        std::string statement;
        Outcome outcome;
        std::string rowsAfter;
    };
    std::vector<Case> cases = {
        {"UPDATE @t SET status = 815\n WHERE id = 1", {0, "", 0}, "1|815,2|0"},
        {"UPDATE @t SET status = 5 WHERE id = 99", d.noRow, "1|0,2|0"},
        {"UPDATE missing_table SET status = 5", d.missingTable, "1|0,2|0"},
        {"INSERT INTO @t VALUES (1, 9, 'z')", d.duplicateKey, "1|0,2|0"},
    };
    for (const StatementCase& c : d.ownCases) cases.push_back({c.statement, c.outcome, "1|0,2|0"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            Session db;
            ASSERT_EQ(Connect(db, server_.user, server_.password, server_.dsn), 0);
            EXPECT_EQ(Execute(db, T(c.statement)), c.outcome.result);
            ASSERT_EQ(db.LastError().has_value(), !c.outcome.sqlstate.empty());
            if (db.LastError()) {
                EXPECT_EQ(db.LastError()->sqlstate, c.outcome.sqlstate);
                EXPECT_EQ(db.LastError()->nativeError, c.outcome.nativeError);
            }
            // Committed by the driver's default mode, seen by another session.
            EXPECT_EQ(Rows(), c.rowsAfter);
        }
        Probe().Exec({"UPDATE " + table_ + " SET status = 0"});
    }
}

TEST_P(ServerTest, WrongPasswordIsRefused) {
    const Driver& d = GetParam();
    for (const std::string& password :
         {server_.password + "x", server_.password.substr(0, 23), std::string()}) {
        SCOPED_TRACE(password.size());
        Session db;
        EXPECT_EQ(Connect(db, server_.user, password, server_.dsn), -1);
        ASSERT_TRUE(db.LastError());
        EXPECT_EQ(db.LastError()->sqlstate, d.refusedSqlstate);
        if (d.refusedNative) {
            EXPECT_EQ(db.LastError()->nativeError, *d.refusedNative);
        }
        EXPECT_NE(db.LastError()->message.find(d.refusedMessage), std::string::npos)
            << db.LastError()->message;
        EXPECT_EQ(db.LastError()->message.find(server_.password), std::string::npos);
    }
    EXPECT_EQ(Rows(), "1|0,2|0");
}

TEST_P(ServerTest, CompileGivesTheDatabasesVerdictAndRunsNothing) {
    const Driver& d = GetParam();
    struct Case {
        std::string statement;
        std::size_t markers;
        std::size_t statements;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"UPDATE @t SET nosuch = 1 WHERE id = 1", 0, 1, d.unknownColumn},
        {"UPDAT @t SET status = 1", 0, 1, d.syntaxError},
        {"UPDATE @t SET status = ? WHERE id = ?", 2, 1, {kOk, kNothing, ""}},
        {"UPDATE @t SET status = 5\n WHERE id = 1", 0, 1, {kOk, kNothing, ""}},
        {"UPDATE missing_table SET status = ?",
         1,
         1,
         {kRefused, kNothing, d.missingTable.sqlstate}},
        {"CREATE TABLE @t_new (x INTEGER)", 0, 1, d.definition},
        {"UPDATE @t SET status = 1; UPDATE @t SET status = 2", 0, 2, d.batch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            Session db;
            ASSERT_EQ(Connect(db, server_.user, server_.password, server_.dsn), 0);
            const db::Verdict v = Compile(db, T(c.statement), c.markers, c.statements);
            EXPECT_EQ(v.kind, c.verdict.kind);
            EXPECT_EQ(v.unchecked, c.verdict.unchecked);
            ASSERT_EQ(v.diagnostic.has_value(), !c.verdict.sqlstate.empty());
            if (v.diagnostic) {
                EXPECT_EQ(v.diagnostic->sqlstate, c.verdict.sqlstate) << v.diagnostic->message;
                EXPECT_FALSE(v.diagnostic->message.empty());
            }
            EXPECT_FALSE(v.driverMarkers);
        }
        EXPECT_EQ(Rows(), "1|0,2|0");
        // PostgreSQL folds the unquoted name to lower case.
        EXPECT_EQ(Probe().Query("SELECT count(*) FROM information_schema.tables WHERE "
                                "lower(table_name) = lower('" +
                                table_ + "_new')"),
                  "0");
    }
}

// The driver's count of markers is held against the values, as at execution.
TEST_P(ServerTest, CompileRefusesMarkersTheValuesDoNotMatch) {
    Session db;
    ASSERT_EQ(Connect(db, server_.user, server_.password, server_.dsn), 0);
    const db::Verdict v = Compile(db, T("UPDATE @t SET status = ? WHERE id = 1"), 2);
    EXPECT_EQ(v.kind, kRefused);
    EXPECT_EQ(v.driverMarkers, 1u);
    EXPECT_EQ(Rows(), "1|0,2|0");
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerTest, ::testing::Values(kPostgres, kMariadb),
                         [](const auto& info) { return std::string(info.param.kind); });

// The server counts every client that goes without saying goodbye; only
// MariaDB shows the count.
using GoodbyeTest = ServerTest;

TEST_P(GoodbyeTest, ConnectionEndsCleanly) {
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

INSTANTIATE_TEST_SUITE_P(Drivers, GoodbyeTest, ::testing::Values(kMariadb),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
