// The deadline and signals against SQLite, whose driver does not stop
// waiting for a lock that another process holds, and the ZANDOREX_TIMEOUT
// setting itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/faults/fault_support.h"
#include "tests/faults/sqlite_job.h"

namespace {

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The grace time a cancelled call has, and some slack.
constexpr double kBoundSeconds = 9;

struct LockCase {
    const char* name;
    int timeout;       // ZANDOREX_TIMEOUT; 0: unset
    int signals;       // SIGINT sent this often, half a second apart
    double releaseAt;  // seconds after the start the lock holder commits; 0: after the run
    int exitCode;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class SqliteLock : public ::testing::TestWithParam<LockCase> {};

// Another process holds the write lock of the database. The rows are those
// of the job; only SETSTATUS would change row 1.
TEST_P(SqliteLock, EndsInTimeAndLeavesTheRow) {
    const LockCase& c = GetParam();
    SqliteJob j;
    Probe holder(kSqliteDsn, "", "");
    holder.Exec({"BEGIN IMMEDIATE", "UPDATE auftrag SET status = status WHERE id = 2"});
    ProcessOptions options = j.job.options;
    if (c.timeout != 0) options.env["ZANDOREX_TIMEOUT"] = std::to_string(c.timeout);
    BackgroundRun run({"SETSTATUS", "sys.ini", "815", "/D"}, options);
    bool released = false;
    for (int i = 0; i < c.signals; ++i) {
        Sleep(0.5);
        run.Signal(SIGINT);
    }
    if (c.releaseAt > 0) {
        run.Ended(std::max(0.0, c.releaseAt - 0.5 * c.signals));
        holder.Exec({"COMMIT"});
        released = true;
    }
    EXPECT_TRUE(run.Ended(c.timeout + kBoundSeconds));
    const Outcome r = run.Wait();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (!released) holder.Exec({"COMMIT"});
    EXPECT_EQ(j.Rows(), "1|0|a,2|0|b");
    EXPECT_EQ(j.Query("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteLock,
                         ::testing::Values(
                             // The driver waits out the lock despite the cancel: after the grace
                             // time the tool gives up, and says it does not know.
                             LockCase{"deadline", 2, 0, 0, 125},
                             // The lock goes while the cancel is pending: the driver reports the
                             // interrupt, the statement was not applied.
                             LockCase{"signal_then_release", 0, 1, 1.5, 130},
                             // A second signal: at once, outcome unknown.
                             LockCase{"second_signal", 0, 2, 0, 125}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value that is not a whole number of seconds is refused before any file is
// read (the key file named here does not exist); unset, empty or 0 is no
// limit, as for timeout(1).
TEST(TimeoutSetting, RefusedBeforeAnythingIsRead) {
    SqliteJob j;
    for (const char* bad : {"-1", "-0", "+2", " 2", "2 ", "2s", "1.5", "zwei", "0x10", "2147483648",
                            "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        ProcessOptions options = j.job.options;
        options.env["ZANDOREX_TIMEOUT"] = bad;
        options.env["ZANDOREX_KEY_FILE"] = j.Path("no-such-key");
        const Outcome r =
            RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "/D"}, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("ZANDOREX_TIMEOUT"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const char* good : {"", "0", "000", "007", "2147483647"}) {
        SCOPED_TRACE(good);
        ProcessOptions options = j.job.options;
        options.env["ZANDOREX_TIMEOUT"] = good;
        const Outcome r = RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "815"}, options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(j.Rows(), "1|815|a,2|0|b");
        j.Query("UPDATE auftrag SET status = 0");
    }
}

}  // namespace
