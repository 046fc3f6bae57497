#include "app/run.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdline.h"
#include "app/messages.h"
#include "app/status.h"
#include "db/odbc.h"
#include "platform/file.h"
#include "platform/guard.h"
#include "statement/statement.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

void PrintDbInfo(const sysfile::ConnectionValues& values, std::FILE* out) {
    std::fputs("\n DB-Informationen:\n", out);
    std::fprintf(out, "  DbSys    = '%s'\n", values.dbSystem.CStr());
    std::fprintf(out, "  DbName   = '%s'\n", values.database.CStr());
    std::fprintf(out, "  Benutzer = '%s'\n", values.login.CStr());
    std::fputs("  Passwort = '********'\n", out);
}

// The trace so far goes out first, so that with 2>&1 the line stands where
// it happened.
void PrintDiagnostic(const db::Result& result, bool debug, std::FILE* out, std::FILE* err) {
    if (!debug || !result.diagnostic) return;
    std::fflush(out);
    std::fprintf(err, "%s\n", DiagnosticLine(*result.diagnostic).c_str());
}

// The four values; a system file that cannot be read leaves them empty, as
// one that holds none of them does. With the trace, err learns why.
sysfile::ConnectionValues ReadConnectionValues(const std::string& systemFile,
                                               const platform::SecretString& key, bool debug,
                                               std::FILE* err) {
    sysfile::ConnectionValues values;
    int error = 0;
    if (const std::optional<std::string> text = platform::ReadTextFile(systemFile, error)) {
        values = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key.View()));
        if (debug && values.databaseSource.line == 0)
            std::fprintf(err, "%s\n", NoRecordMessage(systemFile, "DATABASE").c_str());
    } else if (debug) {
        std::fprintf(err, "%s\n", SystemFileMessage(systemFile, error).c_str());
    }
    if (values.database.Size() > kMaxDbNameChars) {
        values.database.Clear();
        if (debug) {
            std::fprintf(err, "%s\n",
                         DatabaseTooLongMessage(systemFile, values.databaseSource.line).c_str());
        }
    }
    return values;
}

// The steps after the command line. noMemoryStatus is what running out of
// memory in the step under way means for the caller.
int RunStatement(const CommandLine& cmd, std::FILE* out, std::FILE* err, int& noMemoryStatus) {
    noMemoryStatus = kStatusFailed;
    if (cmd.debug) {
        for (const std::string& parm : cmd.parms) std::fprintf(out, " Parm = '%s'\n", parm.c_str());
    }

    sysfile::ConnectionValues values;
    {
        const sysfile::KeyFile key = sysfile::LoadDecryptionKey();
        if (key.problem != sysfile::KeyProblem::kNone) {
            std::fflush(out);
            std::fprintf(err, "%s\n", KeyMessage(key).c_str());
            return kStatusKeyRefused;
        }
        values = ReadConnectionValues(cmd.systemFile, key.key, cmd.debug, err);
    }
    if (cmd.debug) PrintDbInfo(values, out);

    // The trace is out before each step that can wait on the server: a run
    // that hangs or is killed there still leaves it.
    std::fflush(out);
    db::Connection connection;
    connection.SetTimeout(platform::SecondsToDeadline().value_or(0));
    const db::Result connected =
        connection.Connect(values.database.CStr(), values.login.CStr(), values.password.CStr());
    values.password.Clear();
    if (connected.outcome == db::Outcome::kError && platform::StopStatus() != 0) {
        // The driver's own login timeout at the deadline: nothing was sent.
        PrintDiagnostic(connected, cmd.debug, out, err);
        return platform::StopStatus();
    }
    if (connected.outcome == db::Outcome::kError) {
        std::fprintf(out, "dbConnect_Status: %d\n", kStatusFailed);
        PrintDiagnostic(connected, cmd.debug, out, err);
        return kStatusFailed;
    }

    if (cmd.debug) std::fputs("\nStr GetIniValues\n", out);
    noMemoryStatus = kStatusNoStatement;
    statement::StatementRead read = statement::ReadStatement(cmd.section, values.dbSystem.View());
    if (!read.text) {
        if (cmd.debug) {
            std::fprintf(
                err, "%s\n",
                StatementMessage(read, cmd.section, values.dbSystem.View(), WorkingDirectory())
                    .c_str());
        }
        return kStatusNoStatement;
    }
    std::string& statement = *read.text;
    if (cmd.debug) std::fprintf(out, "\nSQL-Statement :\n'%s'\n\n", statement.c_str());

    noMemoryStatus = kStatusFailed;
    statement::ReplaceParms(statement, cmd.parms);
    const std::vector<std::size_t> markers = statement::BindMarkers(statement, cmd.parms);
    if (cmd.debug) std::fprintf(out, "\nSQL-Statement modifiziert:\n'%s'\n\n", statement.c_str());
    std::vector<std::string_view> boundValues;
    boundValues.reserve(markers.size());
    for (const std::size_t index : markers) {
        const std::string& value = cmd.parms[index];
        if (cmd.debug)
            std::fprintf(out, " Parameter %02d gebunden = '%s'\n", static_cast<int>(index + 1),
                         value.c_str());
        boundValues.emplace_back(value);
    }

    std::fflush(out);
    connection.SetTimeout(platform::SecondsToDeadline().value_or(0));
    platform::BeginCancellable([&connection] { connection.Cancel(); });
    const db::Result executed = connection.Execute(statement, boundValues);
    const int status = StatementStatus(executed, platform::StopStatus());
    // From here the outcome is known: a late signal or the deadline ends the
    // run with it, even while the disconnect waits on a server gone quiet.
    const bool cancelDone = platform::EndGuarded(ExitCode(status));
    PrintDiagnostic(executed, cmd.debug, out, err);
    if (cmd.debug) std::fprintf(out, "\n SQL-Fehler : %d\n", status);
    if (!cancelDone) {
        // A cancel still inside the driver holds the statement: freeing it
        // or disconnecting now could pull it from under that call.
        std::fflush(out);
        platform::ExitAtOnce(ExitCode(status));
    }
    return status;
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // A parameter that could not be kept would shift the numbers of all
    // after it, and a statement line lost could be its WHERE: neither runs.
    int noMemoryStatus = kStatusUsage;
    try {
        const std::optional<CommandLine> cmd = ParseCommandLine(argc, argv);
        if (!cmd) {
            PrintBanner(out);
            std::fputs("Falsche Anzahl Parameter\n\n", out);
            PrintUsage(out);
            return kStatusUsage;
        }
        const char* timeoutText = std::getenv("ZANDOREX_TIMEOUT");
        const std::optional<long> timeout = ParseTimeoutSetting(timeoutText);
        if (!timeout) {
            std::fprintf(err, "%s\n", TimeoutMessage(timeoutText).c_str());
            return kStatusUsage;
        }
        platform::GuardSettings guard;
        guard.deadlineStatus = kStatusDeadline;
        guard.unknownStatus = kStatusUnknown;
        if (*timeout > 0) guard.limit = std::chrono::seconds(*timeout);
        platform::StartGuard(guard);
        const int status = RunStatement(*cmd, out, err, noMemoryStatus);
        platform::EndGuarded(ExitCode(status));
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        if (noMemoryStatus == kStatusUsage) std::fputs(kNoMemoryForParms, err);
        return noMemoryStatus;
    }
}

}  // namespace app
