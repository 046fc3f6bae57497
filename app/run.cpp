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

// What a run prints: with /D the trace on out and the causes on err, and
// always the few lines that a caller sees without it.
class Report {
public:
    Report(bool debug, std::FILE* out, std::FILE* err) : debug_(debug), out_(out), err_(err) {}

    bool Debug() const { return debug_; }
    std::FILE* Out() const { return out_; }

    // The trace goes out before each step that can wait on the server, so a
    // run that hangs or is killed there still leaves it.
    void Flush() const { std::fflush(out_); }

    // The trace so far goes out first, so that with 2>&1 the line stands
    // where it happened.
    void Line(const std::string& line) const {
        Flush();
        std::fprintf(err_, "%s\n", line.c_str());
    }
    void Cause(const std::string& line) const {
        if (debug_) Line(line);
    }
    void Diagnostic(const db::Result& result) const {
        if (result.diagnostic) Cause(DiagnosticLine(*result.diagnostic));
    }

private:
    bool debug_;
    std::FILE* out_;
    std::FILE* err_;
};

void TraceParms(const std::vector<std::string>& parms, const Report& report) {
    if (!report.Debug()) return;
    for (const std::string& parm : parms)
        std::fprintf(report.Out(), " Parm = '%s'\n", parm.c_str());
}

void TraceDbInfo(const sysfile::ConnectionValues& values, const Report& report) {
    if (!report.Debug()) return;
    std::FILE* out = report.Out();
    std::fputs("\n DB-Informationen:\n", out);
    std::fprintf(out, "  DbSys    = '%s'\n", values.dbSys.CStr());
    std::fprintf(out, "  DbName   = '%s'\n", values.database.CStr());
    std::fprintf(out, "  Benutzer = '%s'\n", values.login.CStr());
    std::fputs("  Passwort = '********'\n", out);
}

// The four values; a system file that cannot be read leaves them empty, as
// one that holds none of them does. nullopt when the key is refused.
std::optional<sysfile::ConnectionValues> ReadConnectionValues(const std::string& systemFile,
                                                              const Report& report) {
    const sysfile::KeyFile key = sysfile::LoadDecryptionKey();
    if (key.problem != sysfile::KeyProblem::kNone) {
        report.Line(KeyMessage(key));
        return std::nullopt;
    }
    sysfile::ConnectionValues values;
    int error = 0;
    if (const std::optional<std::string> text = platform::ReadTextFile(systemFile, &error)) {
        values = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key.key.View()));
        if (values.databaseSource.line == 0) report.Cause(NoRecordMessage(systemFile, "DATABASE"));
    } else {
        report.Cause(SystemFileMessage(systemFile, error));
    }
    if (values.database.Size() > kMaxDbNameChars) {
        values.database.Clear();
        report.Cause(DatabaseTooLongMessage(systemFile, values.databaseSource.line));
    }
    return values;
}

// kStatusSuccess when connected, else the run's status.
int Connect(db::Connection& connection, sysfile::ConnectionValues& values, const Report& report) {
    report.Flush();
    connection.SetTimeout(platform::SecondsToDeadline().value_or(0));
    const db::Result connected =
        connection.Connect(values.database.CStr(), values.login.CStr(), values.password.CStr());
    values.password.Clear();
    if (connected.outcome != db::Outcome::kError) return kStatusSuccess;
    // The driver's own login timeout at the deadline: nothing was sent.
    const int stopped = platform::StopStatus();
    if (stopped == 0) std::fprintf(report.Out(), "dbConnect_Status: %d\n", kStatusFailed);
    report.Diagnostic(connected);
    return stopped != 0 ? stopped : kStatusFailed;
}

std::optional<std::string> ReadStatement(const std::string& section, std::string_view dbSys,
                                         const Report& report) {
    if (report.Debug()) std::fputs("\nStr GetIniValues\n", report.Out());
    statement::StatementRead read = statement::ReadStatement(section, dbSys);
    if (!read.text) {
        report.Cause(StatementMessage(read, section, dbSys, WorkingDirectory()));
        return std::nullopt;
    }
    if (report.Debug())
        std::fprintf(report.Out(), "\nSQL-Statement :\n'%s'\n\n", read.text->c_str());
    return std::move(read.text);
}

// Puts the parameters in: $parm as text, :parm as '?' markers. The values
// for the markers, in their order; they point into parms.
std::vector<std::string_view> PutInParameters(std::string& statement,
                                              const std::vector<std::string>& parms,
                                              const Report& report) {
    statement::ReplaceParms(statement, parms);
    const std::vector<std::size_t> markers = statement::BindMarkers(statement, parms);
    if (report.Debug())
        std::fprintf(report.Out(), "\nSQL-Statement modifiziert:\n'%s'\n\n", statement.c_str());
    std::vector<std::string_view> boundValues;
    boundValues.reserve(markers.size());
    for (const std::size_t index : markers) {
        const std::string& value = parms[index];
        if (report.Debug()) {
            std::fprintf(report.Out(), " Parameter %02d gebunden = '%s'\n",
                         static_cast<int>(index + 1), value.c_str());
        }
        boundValues.emplace_back(value);
    }
    return boundValues;
}

// Runs the statement open to a cancel, and reports what the database said.
int Execute(db::Connection& connection, const std::string& statement,
            const std::vector<std::string_view>& boundValues, const Report& report) {
    report.Flush();
    connection.SetTimeout(platform::SecondsToDeadline().value_or(0));
    platform::BeginCancellable([&connection] { connection.Cancel(); });
    const db::Result executed = connection.Execute(statement, boundValues);
    const int status = StatementStatus(executed, platform::StopStatus());
    // From here the outcome is known: a late signal or the deadline ends the
    // run with it, even while the disconnect waits on a server gone quiet.
    const bool cancelDone = platform::EndGuarded(ExitCode(status));
    report.Diagnostic(executed);
    if (report.Debug()) std::fprintf(report.Out(), "\n SQL-Fehler : %d\n", status);
    if (!cancelDone) {
        // A cancel still inside the driver holds the statement: freeing it
        // or disconnecting now could pull it from under that call.
        report.Flush();
        platform::ExitAtOnce(ExitCode(status));
    }
    return status;
}

// The steps after the command line. noMemoryStatus is what running out of
// memory in the step under way means for the caller.
int RunStatement(const CommandLine& cmd, const Report& report, int& noMemoryStatus) {
    noMemoryStatus = kStatusFailed;
    TraceParms(cmd.parms, report);

    std::optional<sysfile::ConnectionValues> values = ReadConnectionValues(cmd.systemFile, report);
    if (!values) return kStatusKeyRefused;
    TraceDbInfo(*values, report);

    db::Connection connection;
    if (const int status = Connect(connection, *values, report); status != kStatusSuccess)
        return status;

    noMemoryStatus = kStatusNoStatement;
    std::optional<std::string> statement = ReadStatement(cmd.section, values->dbSys.View(), report);
    if (!statement) return kStatusNoStatement;

    noMemoryStatus = kStatusFailed;
    const std::vector<std::string_view> boundValues =
        PutInParameters(*statement, cmd.parms, report);
    return Execute(connection, *statement, boundValues, report);
}

void StartGuard(long timeoutSeconds) {
    platform::GuardSettings guard;
    guard.deadlineStatus = kStatusDeadline;
    guard.unknownStatus = kStatusUnknown;
    if (timeoutSeconds > 0) guard.limit = std::chrono::seconds(timeoutSeconds);
    platform::StartGuard(guard);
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
        const Report report(cmd->debug, out, err);
        const char* timeoutText = std::getenv("ZANDOREX_TIMEOUT");
        const std::optional<long> timeout = ParseTimeoutSetting(timeoutText);
        if (!timeout) {
            report.Line(TimeoutMessage(timeoutText));
            return kStatusUsage;
        }
        StartGuard(*timeout);
        const int status = RunStatement(*cmd, report, noMemoryStatus);
        platform::EndGuarded(ExitCode(status));
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        if (noMemoryStatus == kStatusUsage) std::fputs(kNoMemoryForParms, err);
        return noMemoryStatus;
    }
}

}  // namespace app
