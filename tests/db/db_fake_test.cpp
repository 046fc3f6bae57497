// The return codes that no real driver gives, through the real driver manager
// and the tests' fake driver (see fake_driver.cpp for its rules).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/finding_lines.h"
#include "app/language.h"
#include "app/outcome_lines.h"
#include "tests/db/odbc_test_env.h"
#include "tests/db/session.h"
#include "tests/support/tempdir.h"

namespace {

// The texts below are the German ones; the English ones have their own test.
[[maybe_unused]] const bool kGermanLines = (app::ChooseLanguage(app::Language::kGerman), true);

// Drives connects and statements through the fake driver and checks both the status that comes
// back and the calls the driver wrote to its log. SetUp puts the data sources into a temporary
// folder and names the log in the environment, so both stand before a test first connects. The
// user name or the statement text picks how the driver behaves. Tests that count released handles
// keep the Session in an inner block, because its end is what gives them back, and read the log
// after that block.
class FakeDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyEnvironment(WriteOdbcIni(dir_.path()));
        log_ = dir_.path() + "/calls.log";
        setenv("ZANDOREX_FAKE_LOG", log_.c_str(), 1);
    }
    // The path lies in this test's own folder, so it must not stay set for a later test in the
    // same process.
    void TearDown() override { unsetenv("ZANDOREX_FAKE_LOG"); }

    // Reads the log afresh on each call, so a count taken halfway through a test sees the calls up
    // to then. A log that does not exist gives an empty list.
    std::vector<std::string> Calls() {
        std::ifstream f(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
    // Compares whole lines: a call logged with arguments is counted only if the text given here
    // includes them.
    long Count(const std::string& call) {
        const auto calls = Calls();
        return std::count(calls.begin(), calls.end(), call);
    }
    // Every handle the driver gave out was given back, and the connection ended.
    void ExpectAllReleased(bool connected) {
        // Compared with each other, not with a fixed number: after a refused connect both counts
        // may be zero.
        EXPECT_EQ(Count("SQLAllocHandle STMT"), Count("SQLFreeHandle STMT"));
        EXPECT_EQ(Count("SQLDisconnect"), connected ? 1 : 0);
        // Exactly one connection handle is expected, so a test that connects twice has to do its
        // own counting.
        EXPECT_EQ(Count("SQLAllocHandle DBC"), 1);
        EXPECT_EQ(Count("SQLFreeHandle DBC"), 1);
        EXPECT_EQ(Count("SQLFreeHandle ENV"), Count("SQLAllocHandle ENV"));
    }

    TempDir dir_;
    std::string log_;
};

// The result is what Execute returns and native is what the record holds; the two may differ.
// "FAKE ERROR 100" must return -1 while its record keeps 100. Without a record, native is not
// looked at.
struct Case {
    const char* statement;
    int result;
    bool diag;
    int native;
};

TEST_F(FakeDriverTest, ReturnCodesBecomeTheRunStatus) {
    const Case cases[] = {
        {"FAKE WITH_INFO", 0, false, 0},  // counts as success
        {"FAKE ERROR 208", 208, true, 208},
        {"FAKE ERROR -5", -5, true, -5},
        {"FAKE ERROR 0", -1, true, 0},      // a record, but no native error
        {"FAKE ERROR 100", -1, true, 100},  // would read as "no row"
        // ... or as stopped at the deadline, outcome unknown, or stopped by
        // SIGHUP, SIGINT or SIGTERM
        {"FAKE ERROR 124", -1, true, 124},
        {"FAKE ERROR 125", -1, true, 125},
        {"FAKE ERROR 129", -1, true, 129},
        {"FAKE ERROR 130", -1, true, 130},
        {"FAKE ERROR 143", -1, true, 143},
        {"FAKE ERROR_NO_DIAG", -1, false, 0},  // nothing to fetch
        {"FAKE NO_DATA", 100, false, 0},
        {"FAKE NEED_DATA", 99, false, 0},
        // Not asynchronous: never called again, which could send it twice.
        {"FAKE STILL_EXECUTING", 125, false, 0},
        {"UPDATE anything", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Each case starts with an empty log, or the counts of exactly 1 below would take in the
        // cases before it.
        std::remove(log_.c_str());
        {
            Session db;
            ASSERT_EQ(Connect(db, "tester", "secret", kFakeDsn), 0);
            EXPECT_EQ(Execute(db, c.statement), c.result);
            // Stops the test on a mismatch, as the lines below dereference the record.
            ASSERT_EQ(db.LastError().has_value(), c.diag);
            if (c.diag) {
                EXPECT_EQ(db.LastError()->sqlstate, "42000");
                EXPECT_EQ(db.LastError()->nativeError, c.native);
                EXPECT_EQ(app::DiagnosticLine(*db.LastError()),
                          "ODBC-Fehler: SQLSTATE 42000, nativer Fehler " +
                              std::to_string(c.native) + ": [fake] first line  second line third");
            }
        }
        // The length is worked out from the text: "FAKE NO_DATA" has to appear once as length=12
        // with its text unchanged. A count of 2 would mean that the statement was sent twice.
        EXPECT_EQ(Count("SQLExecDirect length=" + std::to_string(std::string(c.statement).size()) +
                        " text=" + c.statement),
                  1);
        EXPECT_EQ(Count("SQLExecDirect completion"), 0);
        // The driver manager keeps a statement it takes for running.
        if (c.result != 125) ExpectAllReleased(true);
    }
}

TEST_F(FakeDriverTest, StatementHandleRefusedRunsNothing) {
    {
        Session db;
        ASSERT_EQ(Connect(db, "no_stmt", "secret", kFakeDsn), 0);
        EXPECT_EQ(Execute(db, "UPDATE t SET a = 1"), -1);
    }
    // Searches within each line, since an execution is logged with its length and text and Count
    // would need both.
    for (const std::string& call : Calls())
        EXPECT_EQ(call.find("SQLExecDirect"), std::string::npos);
    ExpectAllReleased(true);
}

TEST_F(FakeDriverTest, ConnectWithInfoCountsAsConnected) {
    {
        Session db;
        ASSERT_EQ(Connect(db, "with_info", "secret", kFakeDsn), 0);
        EXPECT_FALSE(db.LastError());
        // A native error still comes through as the result after a connect that gave information.
        EXPECT_EQ(Execute(db, "FAKE ERROR 42"), 42);
    }
    ExpectAllReleased(true);
}

TEST_F(FakeDriverTest, RefusedConnectKeepsTheDriversRecord) {
    {
        Session db;
        EXPECT_EQ(Connect(db, "refuse", "secret", kFakeDsn), -1);
        ASSERT_TRUE(db.LastError());
        EXPECT_EQ(
            app::DiagnosticLine(*db.LastError()),
            "ODBC-Fehler: SQLSTATE 28000, nativer Fehler 1045: [unixODBC][fake] Zugang verweigert "
            "fuer diesen Benutzer");
    }
    // No connection stood, so no disconnect is expected, yet the connection handle must have been
    // freed.
    ExpectAllReleased(false);
}

TEST_F(FakeDriverTest, RefusedConnectWithoutRecord) {
    {
        Session db;
        EXPECT_EQ(Connect(db, "refuse_no_diag", "secret", kFakeDsn), -1);
        // A result of -1 does not promise a record; callers have to test for one before reading
        // it.
        EXPECT_FALSE(db.LastError());
    }
    ExpectAllReleased(false);
}

TEST_F(FakeDriverTest, LongNamesAndPasswordArePassedWhole) {
    // 32 characters: the most that unixODBC takes (HY090 beyond).
    const std::string dsn = "zandorex_fake_source_of_32_chars";
    // Appends to the file SetUp wrote. The unnamed stream closes at the end of this statement, so
    // the section is on disk before Connect reads it.
    std::ofstream(dir_.path() + "/odbc.ini", std::ios::app)
        << "[" << dsn << "]\nDriver = ZX_Fake\n";
    const std::string user = "a_user_name_well_beyond_twenty_three";
    const std::string password(60, 'p');
    {
        Session db;
        ASSERT_EQ(Connect(db, user, password, dsn), 0);
    }
    EXPECT_EQ(Count("SQLConnect dsn=" + dsn + " user=" + user + " password_length=60"), 1);

    Session db;
    // One character more makes 33, which the driver manager itself turns down.
    EXPECT_EQ(Connect(db, user, password, dsn + "x"), -1);
    ASSERT_TRUE(db.LastError());
    EXPECT_EQ(db.LastError()->sqlstate, "HY090");
}

TEST_F(FakeDriverTest, SecondConnectEndsTheFirst) {
    {
        Session db;
        ASSERT_EQ(Connect(db, "tester", "secret", kFakeDsn), 0);
        ASSERT_EQ(Connect(db, "tester", "secret", kFakeDsn), 0);
        // Counted while the session is still alive: this disconnect comes from the second Connect,
        // and the one after the block from the session's end.
        EXPECT_EQ(Count("SQLDisconnect"), 1);
    }
    EXPECT_EQ(Count("SQLDisconnect"), 2);
    EXPECT_EQ(Count("SQLFreeHandle DBC"), 2);
}

}  // namespace
