// A connect that waits for a server that is busy or not there yet: the
// refusals that say so are tried again, with a growing pause, for as long
// as the caller allows; every other refusal is the answer at once. Nothing
// has been sent before a connection stands, so a try again runs nothing twice.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "db/odbc.h"

namespace db {

// Whether a refused connect says that the server is busy or not there yet,
// by the answers measured on PostgreSQL 15 through psqlODBC 13 (SQLSTATE
// 08001 and native error 101 for every refusal: only the text tells them
// apart, in English or in libpq's and the server's German) and MariaDB
// 10.11 through Connector/ODBC 3.1:
// - too many connections: "sorry, too many clients already", "remaining
//   connection slots are reserved", "too many connections for" a role or
//   database; MariaDB 1040 (SQLSTATE 08004 or HY000);
// - starting up or shutting down: "the database system is starting up",
//   "... is not yet accepting connections", "... is in recovery mode",
//   "... is shutting down";
// - nothing listening or unreachable: libpq's "Is the server running on
//   that host" after a failed TCP connect; MariaDB 2002 and 2003.
// A refused login, an unknown data source or driver, an unknown host and a
// standby that takes no connections ("... is not accepting connections")
// are not.
bool SaysBusyOrNotThereYet(const Diagnostic& diagnostic);

using WaitClock = std::chrono::steady_clock;

// What waiting takes from the host: the real clock and sleep in a run,
// driven ones in tests. sleep returns false when the run was asked to stop.
struct WaitHost {
    std::function<WaitClock::time_point()> now;
    std::function<bool(std::chrono::milliseconds)> sleep;
    std::function<double()> random;  // in [0, 1): the pause's jitter
};

// The steady clock, a plain sleep that never stops early, and a random
// jitter seeded by the host.
WaitHost RealWaitHost();

// The pause before try tries + 1: doubling from 100 ms up to 5 s, each
// jittered to between half and all of it, so that runs refused together
// come back apart. random in [0, 1).
std::chrono::milliseconds PauseAfter(std::size_t tries, double random);

struct ConnectWait {
    std::chrono::milliseconds wait{0};  // 0: one try
    // No try starts at or after it; max(): none.
    WaitClock::time_point deadline = WaitClock::time_point::max();
};

struct Tried {
    Result result;  // the last try's
    std::size_t tries = 1;
    std::chrono::milliseconds spent{0};  // from the first try to the end of the last
};

// Calls attempt until it connects, is refused for any reason but the busy
// or absent server, or the wait (counted from the first try) or the
// deadline leaves no time for another try. Each pause is cut to end when
// the wait does. beforePause, when given, hears of each refusal that is
// tried again, with the try's number and the pause.
Tried ConnectWithRetry(const std::function<Result()>& attempt, const ConnectWait& wait,
                       const WaitHost& host,
                       const std::function<void(std::size_t, const Result&,
                                                std::chrono::milliseconds)>& beforePause = {});

}  // namespace db
