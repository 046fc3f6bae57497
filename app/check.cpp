// zandorex-check: goes through a run's set-up the way zandorex would, but
// runs no SQL, so an operator can test a key, a system file, a statement
// file and (with --connect) the data source without changing a row.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/cmdline.h"
#include "app/guard.h"
#include "app/mask.h"
#include "app/messages.h"
#include "app/setup.h"
#include "db/logging.h"
#include "db/odbc.h"
#include "platform/system.h"

namespace {

constexpr int kExitAllPassed = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCheckFailed = 2;

// The lines of the steps so far; before a step that can wait on the server
// they are out, so that the deadline still leaves them.
void Print(app::SetUp& setUp, std::FILE* out) {
    for (const app::Finding& finding : setUp.TakeNew()) {
        const std::string line = app::MaskPassword(app::CheckLine(finding));
        if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
}

// Warnings only: a log file is no failure of the set-up, but it holds what
// the connection sent, the password among it.
void WarnAboutDriverLogging(const std::string& dataSource, std::FILE* out) {
    for (const db::LoggingSetting& setting : db::LoggingSettingsOn(dataSource)) {
        const std::string where = setting.file + " [" + setting.section + "]";
        const std::string fix = setting.key == "Trace" ? "Trace = No" : setting.key + " = 0";
        std::fprintf(
            out, "%s\n",
            app::MaskPassword(app::DriverLoggingWarningLine(setting.key, where, fix)).c_str());
    }
}

int Check(const std::string& section, const std::string& systemFile, bool connect,
          const app::Guard& guard, std::FILE* out) {
    app::SetUp setUp(systemFile);
    // Without the key or the system file nothing else can be looked at.
    if (setUp.ReadValues() == app::ValuesRead::kRead) {
        setUp.ReadStatement(section);
        if (!setUp.Values().database.Empty()) {
            Print(setUp, out);
            WarnAboutDriverLogging(std::string(setUp.Values().database.View()), out);
        }
        if (connect) {
            Print(setUp, out);
            db::Connection connection;
            setUp.Connect(connection, guard.SecondsToDeadline().value_or(0));
        }
    }
    Print(setUp, out);
    for (const app::Finding& finding : setUp.Findings()) {
        if (!finding.Passed()) return kExitCheckFailed;
    }
    return kExitAllPassed;
}

}  // namespace

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::FollowLocaleMessages();
    // The lines are the check's answer: written nowhere, it failed.
    const bool outputOpen = platform::GuardStandardStreams();
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(app::CheckUsage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitAllPassed : kExitCheckFailed;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs("zandorex-check " ZANDOREX_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? kExitAllPassed : kExitCheckFailed;
    }
    const bool connect = argc == 4 && std::string_view(argv[3]) == "--connect";
    if (argc != 3 && !connect) {
        std::fputs(app::CheckUsage().c_str(), stderr);
        return kExitUsage;
    }
    // The deadline of a run bounds its check too: a data source that never
    // answers must not hang the operator's shell. Nothing here is sent.
    const char* timeoutText = std::getenv("ZANDOREX_TIMEOUT");
    const std::optional<long> timeout = app::ParseTimeoutSetting(timeoutText);
    if (!timeout) {
        std::fprintf(stderr, "%s\n", app::TimeoutMessage(timeoutText).c_str());
        return kExitUsage;
    }
    app::Guard& guard = app::StartGuard(*timeout);
    int status = 0;
    {
        // A stop says why, as a run's does; the lines so far are out.
        const app::LastWords lastWords(guard, [](int exitCode) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", app::StopMessage(exitCode).c_str());
            std::fflush(stderr);
        });
        status = Check(argv[1], argv[2], connect, guard, stdout);
    }
    if (!outputOpen || std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitCheckFailed;
    return status;
}
