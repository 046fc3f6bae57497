// Which refused connects are tried again, as the servers and drivers
// answered them, and the retry loop on a driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connect_wait.h"

namespace {

using std::chrono::milliseconds;

// One refused connect and the verdict expected for it. The diagnostic lists SQLSTATE, text and
// native code.
struct Answer {
    const char* what;
    db::Diagnostic diagnostic;
    // True where waiting may help, because the server is full or not up yet; false where the same
    // attempt would be refused again.
    bool retried;
};

// Record 1 as each server and driver gave it to SQLGetDiagRec.
const Answer kAnswers[] = {
    {"PostgreSQL at max_connections",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  sorry, too "
      "many clients already\n",
      101},
     true},
    {"PostgreSQL with only reserved slots left",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  remaining "
      "connection slots are reserved for non-replication superuser connections\n",
      101},
     true},
    {"PostgreSQL starting up",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  the database "
      "system is starting up\n",
      101},
     true},
    {"PostgreSQL in crash recovery",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  the database "
      "system is in recovery mode\n",
      101},
     true},
    {"PostgreSQL before a consistent state",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  the database "
      "system is not yet accepting connections\nDETAIL:  Consistent recovery state has not been "
      "yet reached.\n",
      101},
     true},
    {"PostgreSQL shutting down",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  the database "
      "system is shutting down\n",
      101},
     true},
    {"PostgreSQL port closed",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs "
      "the server running on that host and accepting TCP/IP connections?\n",
      101},
     true},
    {"PostgreSQL port closed, German libpq",
     {"08001",
      "[unixODBC]Verbindung zum Server auf \xc2\xbb"
      "127.0.0.1\xc2\xab, Port 1 fehlgeschlagen: "
      "Verbindungsaufbau abgelehnt\n\tL\xc3\xa4uft der Server auf diesem Host und akzeptiert er "
      "TCP/IP-Verbindungen?\n",
      101},
     true},
    {"PostgreSQL at max_connections, German server",
     {"08001", "[unixODBC]... FATAL:  tut mir leid, schon zu viele Verbindungen\n", 101},
     true},
    {"PostgreSQL wrong password",
     {"08001",
      "[unixODBC]connection to server at \"127.0.0.1\", port 55706 failed: FATAL:  password "
      "authentication failed for user \"zandorex_test_user_with_a_long_name\"\n",
      101},
     false},
    {"PostgreSQL standby without hot standby",
     {"08001", "[unixODBC]... FATAL:  the database system is not accepting connections\n", 101},
     false},
    {"PostgreSQL unknown host",
     {"08001",
      "[unixODBC]could not translate host name \"nosuch.invalid\" to address: Name or service "
      "not known\n",
      101},
     false},
    {"MariaDB at max_connections",
     {"08004", "[unixODBC][ma-3.1.15]Too many connections", 1040},
     true},
    {"MariaDB started at its max_connections",
     {"HY000", "[unixODBC][ma-3.1.15]Too many connections", 1040},
     true},
    {"MariaDB port closed, starting up or shutting down",
     {"HY000", "[unixODBC][ma-3.1.15]Can't connect to server on '127.0.0.1' (115)", 2002},
     true},
    {"MariaDB wrong password",
     {"28000",
      "[unixODBC][ma-3.1.15]Access denied for user "
      "'zandorex_test_user_with_a_long_name'@'127.0.0.1' "
      "(using password: YES)",
      1045},
     false},
    {"MariaDB user's connection limit",
     {"42000",
      "[unixODBC][ma-3.1.15]User 'lim' has exceeded the 'max_user_connections' resource (current "
      "value: 1)",
      1226},
     false},
    {"unknown data source",
     {"IM002",
      "[unixODBC][Driver Manager]Data source name not found and no default driver specified", 0},
     false},
    {"driver that cannot be loaded",
     {"01000", "[unixODBC][Driver Manager]Can't open lib 'nosuch.so' : file not found", 0},
     false},
    {"another driver's text, not psqlODBC's code",
     {"08001", "sorry, too many clients already", 0},
     false},
};

// The SQLSTATE alone cannot decide: 08001 stands on rows with either verdict. For PostgreSQL the
// text counts, where "not yet accepting connections" is retried and "not accepting connections" is
// not, and so does the native code: the last row has a busy text but 0 instead of 101. MariaDB's
// 1040 is retried under both 08004 and HY000.
TEST(ConnectWait, TriesAgainOnlyWhatSaysBusyOrNotThereYet) {
    for (const Answer& answer : kAnswers)
        EXPECT_EQ(db::SaysBusyOrNotThereYet(answer.diagnostic), answer.retried) << answer.what;
}

// The second argument is the jitter, from 0 up to but not including 1. A pause is a base plus that
// share of the base again: after the first try 50 ms, up to 50 + 49.95, cut to 99. The base
// doubles with each try, 200 ms after the third, and stops at 2500, so the longest pause stays
// just under 5000. Try 1000 shows that the doubling must be capped before it can overflow.
TEST(ConnectWait, PausesGrowJitteredToTheirLongest) {
    EXPECT_EQ(db::PauseAfter(1, 0.0), milliseconds(50));
    EXPECT_EQ(db::PauseAfter(1, 0.999), milliseconds(99));
    EXPECT_EQ(db::PauseAfter(3, 0.0), milliseconds(200));
    EXPECT_EQ(db::PauseAfter(40, 0.999), milliseconds(4997));
    EXPECT_EQ(db::PauseAfter(1000, 0.0), milliseconds(2500));
}

// A clock that moves only as the loop sleeps and each try takes its time.
struct Driven {
    // Starts at the clock's epoch, so the time passed is now minus a default time_point.
    db::WaitClock::time_point now{};
    std::vector<milliseconds> pauses;
    // Makes the sleep report a stop, as if the run had been told to end during the pause.
    bool stopAfterSleep = false;

    // The functions hold a pointer to this object, so it must stay in place and outlive the host
    // it hands out. Jitter is fixed at 0.0, which gives the shortest pauses and makes them exact.
    db::WaitHost Host() {
        return {[this] { return now; },
                [this](milliseconds pause) {
                    pauses.push_back(pause);
                    now += pause;
                    // The pause is recorded and the time moved on before the stop is reported, so
                    // a stopped sleep still counts as a pause.
                    return !stopAfterSleep;
                },
                [] { return 0.0; }};
    }
};

// Builds a failed connect around the given diagnostic; its text and codes decide whether the loop
// goes on.
db::Result Refusal(const db::Diagnostic& diagnostic) {
    return {db::Outcome::kError, -1, diagnostic};
}

// Picked by position: row 0 is the full PostgreSQL server, row 9 its wrong password. A row put in
// before them shifts both, and the tests below would run on other refusals.
const db::Diagnostic kBusy = kAnswers[0].diagnostic;
const db::Diagnostic kLogin = kAnswers[9].diagnostic;

// Three refusals, then a connect, well inside a wait of five seconds.
TEST(ConnectWait, RetriesUntilConnectedWithinTheWait) {
    Driven clock;
    int calls = 0;
    std::vector<std::size_t> heard;
    const db::Tried tried = db::ConnectWithRetry(
        [&] {
            // Each try takes 10 ms of the driven time, so the time spent in tries shows up apart
            // from the pauses.
            clock.now += milliseconds(10);
            return ++calls < 4 ? Refusal(kBusy) : db::Result{};
        },
        {std::chrono::seconds(5)}, clock.Host(),
        [&](std::size_t n, const db::Result&, milliseconds) { heard.push_back(n); });
    EXPECT_EQ(tried.result.outcome, db::Outcome::kSuccess);
    EXPECT_EQ(tried.tries, 4u);
    EXPECT_EQ(clock.pauses,
              (std::vector<milliseconds>{milliseconds(50), milliseconds(100), milliseconds(200)}));
    // The listener hears of each refused try by its number, and not of the fourth, which connects.
    EXPECT_EQ(heard, (std::vector<std::size_t>{1, 2, 3}));
    // Four tries of 10 ms and pauses of 50 + 100 + 200 ms make 390 ms.
    EXPECT_EQ(tried.spent, milliseconds(40 + 350));
}

TEST(ConnectWait, GivesUpAtOnceOnAnyOtherRefusalOrWithoutAWait) {
    // A wrong password with a minute to wait, and a busy server with no wait at all: either one
    // alone is enough to end after the first try.
    for (const auto& c : {std::pair{kLogin, 60}, std::pair{kBusy, 0}}) {
        Driven clock;
        int calls = 0;
        const db::Tried tried = db::ConnectWithRetry(
            [&] {
                ++calls;
                return Refusal(c.first);
            },
            {std::chrono::seconds(c.second)}, clock.Host());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(tried.tries, 1u);
        EXPECT_TRUE(clock.pauses.empty());
    }
}

TEST(ConnectWait, TheLastTryComesAtTheWaitsEndAndNoneAfterTheDeadline) {
    {
        // The tries take no time here, so the pauses alone move the clock. Doubling from 50, five
        // pauses come to 1550 ms and a sixth of 1600 would overshoot the two seconds, so the last
        // one has to shrink to 450 for the clock to end exactly there.
        Driven clock;
        const db::Tried tried = db::ConnectWithRetry([] { return Refusal(kBusy); },
                                                     {std::chrono::seconds(2)}, clock.Host());
        EXPECT_EQ(clock.now - db::WaitClock::time_point{}, std::chrono::seconds(2));
        EXPECT_EQ(tried.spent, std::chrono::seconds(2));
        // One try before the first pause and one after each, so the loop ends on a try and not on
        // a sleep.
        EXPECT_EQ(tried.tries, clock.pauses.size() + 1);
    }
    {
        Driven clock;
        // The deadline comes long before the 60 seconds are over, so it is what ends the loop.
        const auto deadline = db::WaitClock::time_point{} + milliseconds(1000);
        const db::Tried tried = db::ConnectWithRetry(
            [] { return Refusal(kBusy); }, {std::chrono::seconds(60), deadline}, clock.Host());
        // Strictly less: unlike the end of the wait, the deadline itself must not be reached by
        // sleeping.
        EXPECT_LT(clock.now, deadline);
        // Without this check, giving up at the first refusal would pass as well.
        EXPECT_GT(tried.tries, 1u);
    }
    {
        Driven clock;
        clock.stopAfterSleep = true;
        const db::Tried tried = db::ConnectWithRetry([] { return Refusal(kBusy); },
                                                     {std::chrono::seconds(60)}, clock.Host());
        // The stop comes during the first pause, so no second try follows although nearly the
        // whole minute is left.
        EXPECT_EQ(tried.tries, 1u);
        EXPECT_EQ(clock.pauses.size(), 1u);
    }
}

}  // namespace
