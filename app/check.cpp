// zandorex-check: goes through a run's set-up the way zandorex would, but
// runs no SQL, so an operator can test a key, a system file, a statement
// file and (with --connect) the data source without changing a row.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdline.h"
#include "app/finding_lines.h"
#include "app/guard.h"
#include "app/help.h"
#include "app/language.h"
#include "app/mask.h"
#include "app/outcome_lines.h"
#include "app/setup.h"
#include "app/status.h"
#include "db/logging.h"
#include "db/odbc.h"
#include "platform/system.h"
#include "statement/lexer.h"
#include "statement/statement.h"

namespace {

// The lines of the steps so far; before a step that can wait on the server
// they are out, so that the deadline still leaves them.
void Print(app::SetUp& setUp, std::FILE* out) {
    for (const app::Finding& finding : setUp.TakeNew()) {
        const std::string line = app::CheckLine(finding);
        if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
}

// A driver setting that writes the password to a file fails the check, and
// no connection is made while it is on; one that logs without it warns.
bool DriverLoggingAllowsConnecting(const std::string& dataSource, std::FILE* out) {
    bool allows = true;
    for (const db::LoggingSetting& setting : db::LoggingSettingsOn(dataSource)) {
        const std::string where = app::DriverSettingPlace(setting.file, setting.section);
        const std::string fix = setting.key == "Trace" ? "Trace = No" : setting.key + " = 0";
        const std::string line =
            setting.writesPassword
                ? app::DriverLoggingPasswordLine(setting.key, where, setting.logFile, fix)
                : app::DriverLoggingWarningLine(setting.key, where, setting.logFile, fix);
        std::fprintf(out, "%s\n", app::MaskPassword(line).c_str());
        if (setting.writesPassword) allows = false;
    }
    return allows;
}

struct CheckCall {
    std::string section;
    std::string systemFile;
    bool connect = false;
    std::vector<std::string> parms;  // as a run takes them, /D aside
    long connectWait = 0;            // ZANDOREX_CONNECT_WAIT
};

bool IsConnectOption(std::string_view arg) {
    if (arg == "--connect") return true;
    // Windows' own spelling, in any case, as its programs take theirs.
    return platform::StopsAreConsoleEvents() && arg.size() == 8 &&
           std::ranges::equal(arg, std::string_view("/connect"), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// SECTION SYSTEM-FILE [ARGUMENT...] with --connect anywhere among them, as
// a run takes /D; "--" ends the options. unknown: a "--" word that is none.
std::optional<CheckCall> ParseCheckCall(int argc, char** argv, std::string& unknown) {
    CheckCall call;
    std::vector<std::string> words;
    bool options = true;
    for (int next = 1; next < argc; ++next) {
        const std::string_view arg = argv[next];
        if (options && arg == "--") {
            options = false;
        } else if (options && IsConnectOption(arg)) {
            call.connect = true;
        } else if (options && arg.starts_with("--")) {
            unknown = arg;
            return std::nullopt;
        } else {
            words.emplace_back(arg);
        }
    }
    if (words.size() < 2) return std::nullopt;
    call.section = words[0];
    call.systemFile = words[1];
    for (std::size_t next = 2; next < words.size(); ++next)
        if (words[next] != "/D" && words[next] != "/d") call.parms.push_back(words[next]);
    return call;
}

// The databases a data source of an unknown driver may be, besides the
// rules every database shares.
constexpr statement::Dialect kOtherDialects[] = {
    statement::Dialect::kSqlite, statement::Dialect::kPostgres, statement::Dialect::kMysql};

// Whether the run would send the text where the database reads it so.
bool WouldSend(const CheckCall& call, const statement::StatementRead& read,
               statement::Dialect dialect) {
    app::SetUp scratch(call.systemFile);
    return scratch.JudgeStatement(read, call.section, dialect) &&
           !scratch.PutInParms(*read.text, call.parms, dialect).refused;
}

// The run's own path up to the send, each step's lines printed as it ends:
// what the run refuses, the check fails. With --connect the statement is
// read as the connection's database reads it and that database compiles it.
bool Check(const CheckCall& call, const app::Guard& guard, std::FILE* out) {
    app::SetUp setUp(call.systemFile);
    // Without the key, the system file or values the key fits, nothing else
    // can be looked at.
    if (setUp.ReadValues(/*nameShadowed=*/true) != app::ValuesRead::kRead) {
        Print(setUp, out);
        return false;
    }
    Print(setUp, out);
    bool passed = true;
    bool connected = false;
    db::Connection connection;
    const std::string dataSource(setUp.Values().database.View());
    // Without a connection, the database as the data source's driver tells it.
    const std::string dbmsName = db::DriverOf(dataSource).dbmsName;
    const bool known = !dbmsName.empty();
    statement::Dialect dialect = statement::DialectOfDbms(dbmsName);
    if (!dataSource.empty()) {
        const bool mayConnect = DriverLoggingAllowsConnecting(dataSource, out);
        passed = mayConnect;
        if (call.connect && mayConnect) {
            std::fflush(out);
            if (setUp.Connect(connection, guard, call.connectWait).outcome == db::Outcome::kError) {
                Print(setUp, out);
                return false;
            }
            Print(setUp, out);
            connected = true;
            dialect = setUp.ReadSession(connection);
        }
    }
    statement::StatementRead read = setUp.ReadStatement(call.section);
    if (!read.text || !setUp.JudgeStatement(read, call.section, dialect)) {
        if (read.text && !connected && !known) {
            if (std::ranges::any_of(kOtherDialects, [&](statement::Dialect other) {
                    return WouldSend(call, read, other);
                }))
                setUp.AddDependsOnDatabase();
        }
        Print(setUp, out);
        return false;
    }
    // Where nobody knows which database reads it, a text that one of them
    // would refuse and another send has no verdict yet.
    bool depends = false;
    if (!connected && !known) {
        const bool sent = WouldSend(call, read, dialect);
        depends = std::ranges::any_of(kOtherDialects, [&](statement::Dialect other) {
            return WouldSend(call, read, other) != sent;
        });
    }
    const app::SetUp::Prepared prepared =
        setUp.PutInParms(std::move(*read.text), call.parms, dialect);
    if (!prepared.refused) setUp.NameUnusedArguments(prepared, call.parms);
    if (depends) setUp.AddDependsOnDatabase();
    Print(setUp, out);
    if (prepared.refused || depends) return false;
    // Only a connection the check made can compile: without DATABASE, or
    // with a log that would hold the password, there is none.
    if (connected) {
        setUp.Compile(connection, prepared, dialect, guard.SecondsToDeadline().value_or(0));
        Print(setUp, out);
    }
    for (const app::Finding& finding : setUp.Findings()) {
        if (!finding.Passed()) passed = false;
    }
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::FollowLocaleMessages();
    // The lines are the check's answer: written nowhere, it failed.
    const bool outputOpen = platform::GuardStandardStreams();
    if (const auto text = app::HelpOrVersion(argc, argv, "zandorex-check", app::CheckUsage)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? app::kCheckAllPassed : app::kCheckFailed;
    }
    std::string unknown;
    std::optional<CheckCall> call = ParseCheckCall(argc, argv, unknown);
    if (!call) {
        if (!unknown.empty())
            std::fprintf(stderr, "%s\n", app::UnknownCheckOptionLine(unknown).c_str());
        std::fputs(app::CheckUsage().c_str(), stderr);
        return app::kCheckUsage;
    }
    // The deadline of a run bounds its check too: a data source that never
    // answers must not hang the operator's shell. Nothing here is sent.
    const app::TimeoutSetting timeout = app::ReadTimeoutSetting();
    if (!timeout.seconds) {
        std::fprintf(stderr, "%s\n", app::TimeoutMessage(timeout.text).c_str());
        return app::kCheckUsage;
    }
    // Waits as a run would, so that a check of a busy server says what the run meets.
    const char* waitText = std::getenv("ZANDOREX_CONNECT_WAIT");
    const std::optional<long> connectWait = app::ParseConnectWaitSetting(waitText);
    if (!connectWait) {
        std::fprintf(stderr, "%s\n", app::ConnectWaitMessage(waitText).c_str());
        return app::kCheckUsage;
    }
    call->connectWait = *connectWait;
    app::Guard& guard = app::StartGuard(*timeout.seconds);
    int status = 0;
    {
        // A stop says why, as a run's does; the lines so far are out.
        app::LastWords lastWords(guard);
        lastWords.SetForStops([](int stop) {
            return app::Words{{}, app::StopMessage(stop) + "\n"};
        });
        status = Check(*call, guard, stdout) ? app::kCheckAllPassed : app::kCheckFailed;
    }
    if (!outputOpen || std::fflush(stdout) != 0 || std::ferror(stdout)) return app::kCheckFailed;
    return status;
}
