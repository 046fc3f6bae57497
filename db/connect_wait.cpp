#include "db/connect_wait.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>
#include <thread>

namespace db {
namespace {

// psqlODBC's one code for every refused connect.
constexpr std::int32_t kPsqlodbcConnectFailed = 101;

// MariaDB's SQLSTATE and native error: ER_CON_COUNT_ERROR; CR_CONNECTION_ERROR
// and CR_CONN_HOST_ERROR (the connect itself failed: nothing listens, or no route).
struct MysqlAnswer {
    std::string_view sqlstate;
    std::int32_t nativeError;
};
// 1040 comes with HY000 from a server started at its limit, with 08004 from
// one whose limit was lowered while it ran.
constexpr std::array<MysqlAnswer, 4> kMysqlBusyOrAbsent = {
    {{"08004", 1040}, {"HY000", 1040}, {"HY000", 2002}, {"HY000", 2003}}};

// The server's and libpq's texts, each in English and in their German
// (ASCII parts only: the charset of a translation varies with the locale).
constexpr std::array<std::string_view, 16> kPostgresBusyOrAbsent = {
    "sorry, too many clients already",
    "schon zu viele Verbindungen",
    "remaining connection slots are reserved",
    "die verbleibenden Verbindungen sind f",
    "too many connections for ",
    "zu viele Verbindungen f",  // ... fuer Datenbank
    "zu viele Verbindungen von Rolle",
    "the database system is starting up",
    "das Datenbanksystem startet",
    "the database system is not yet accepting connections",
    "das Datenbanksystem nimmt noch keine Verbindungen an",
    "the database system is in recovery mode",
    "das Datenbanksystem ist im Wiederherstellungsmodus",
    "the database system is shutting down",
    "hrt herunter",  // das Datenbanksystem faehrt herunter
    "Is the server running on that host",
};

// libpq's German hint after a failed TCP connect.
constexpr std::string_view kPostgresGermanNotListening = "uft der Server auf diesem Host";

constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{5000};

}  // namespace

bool SaysBusyOrNotThereYet(const Diagnostic& diagnostic) {
    const auto isMysql = [&diagnostic](const MysqlAnswer& answer) {
        return diagnostic.sqlstate == answer.sqlstate &&
               diagnostic.nativeError == answer.nativeError;
    };
    if (std::ranges::any_of(kMysqlBusyOrAbsent, isMysql)) return true;
    if (diagnostic.sqlstate != "08001" || diagnostic.nativeError != kPsqlodbcConnectFailed)
        return false;
    const std::string_view text = diagnostic.message;
    const auto says = [text](std::string_view what) { return text.find(what) != text.npos; };
    return std::ranges::any_of(kPostgresBusyOrAbsent, says) || says(kPostgresGermanNotListening);
}

WaitHost RealWaitHost() {
    return {[] { return WaitClock::now(); },
            [](std::chrono::milliseconds pause) {
                std::this_thread::sleep_for(pause);
                return true;
            },
            [] {
                static std::minstd_rand engine{std::random_device{}()};
                return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
            }};
}

std::chrono::milliseconds PauseAfter(std::size_t tries, double random) {
    std::chrono::milliseconds full = kFirstPause;
    for (std::size_t n = 1; n < tries && full < kLongestPause; ++n) full *= 2;
    full = std::min(full, kLongestPause);
    const double share = 0.5 + 0.5 * std::clamp(random, 0.0, 1.0);
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(full.count()) * share));
}

Tried ConnectWithRetry(
    const std::function<Result()>& attempt, const ConnectWait& wait, const WaitHost& host,
    const std::function<void(std::size_t, const Result&, std::chrono::milliseconds)>& beforePause) {
    const WaitClock::time_point first = host.now();
    const WaitClock::time_point waitEnd = first + wait.wait;
    Tried tried;
    for (;;) {
        tried.result = attempt();
        const WaitClock::time_point now = host.now();
        tried.spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - first);
        if (tried.result.outcome != Outcome::kError || !tried.result.diagnostic ||
            !SaysBusyOrNotThereYet(*tried.result.diagnostic) || now >= waitEnd)
            return tried;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitEnd - now);
        const std::chrono::milliseconds pause =
            std::min(PauseAfter(tried.tries, host.random()), left);
        if (wait.deadline != WaitClock::time_point::max() && now + pause >= wait.deadline)
            return tried;
        if (beforePause) beforePause(tried.tries, tried.result, pause);
        if (!host.sleep(pause)) return tried;
        ++tried.tries;
    }
}

}  // namespace db
