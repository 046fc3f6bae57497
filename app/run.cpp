#include "app/run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdline.h"
#include "app/guard.h"
#include "app/mask.h"
#include "app/messages.h"
#include "app/setup.h"
#include "app/status.h"
#include "db/odbc.h"
#include "platform/system.h"
#include "statement/lexer.h"
#include "statement/statement.h"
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

    // The trace's closing line, under /D.
    void TraceStatus(int status) const {
        if (debug_) std::fputs(TraceStatusLine(status).c_str(), out_);
    }

    // The trace goes out before each step that can wait on the server, so a
    // run that hangs or is killed there still leaves it.
    void Flush() const { std::fflush(out_); }

    // The trace so far goes out first, so that with 2>&1 the line stands
    // where it happened.
    void Line(const std::string& line) const {
        Flush();
        std::fprintf(err_, "%s\n", MaskPassword(line).c_str());
    }
    // A piece of the trace on out.
    void Trace(const std::string& text) const { std::fputs(MaskPassword(text).c_str(), out_); }
    // With /D every cause where it happened; without, the first one only,
    // at the end of a failed run: the root, not what followed from it.
    void Cause(const std::string& line) {
        if (debug_) Line(line);
        if (cause_.empty()) cause_ = line;
    }
    void CauseAtOnce(const std::string& line) {
        Line(line);
        if (!cause_.empty()) return;
        cause_ = line;
        told_ = true;
    }
    // Every failed run leaves one line on standard error.
    void Close(int status) {
        if (status == kStatusSuccess || status == kStatusNoRow) return;
        if (cause_.empty()) {
            Line(StopMessage(status));
        } else if (!debug_ && !told_) {
            Line(cause_);
        }
    }
    void Diagnostic(const db::Result& result) {
        if (result.diagnostic) Cause(DiagnosticLine(*result.diagnostic));
    }

    // A stop that ends the process from the watcher: the trace's status line
    // and the cause, for the stops only (an outcome already known has said its own).
    void LastWords(int exitCode) const {
        if (!IsStopStatus(exitCode)) return;
        TraceStatus(exitCode);
        Line(connecting_ ? StopWhileConnectingMessage(exitCode) : StopMessage(exitCode));
        std::fflush(err_);
    }
    // The connect is under way: a stop then says that it did not complete.
    void Connecting(bool connecting) { connecting_ = connecting; }

private:
    bool debug_;
    std::FILE* out_;
    std::FILE* err_;
    std::string cause_;
    bool told_ = false;                     // cause_ is out already
    std::atomic<bool> connecting_ = false;  // read by the watcher
};

void TraceParms(const std::vector<std::string>& parms, const Report& report) {
    if (!report.Debug()) return;
    for (const std::string& parm : parms) report.Trace(" Parm = '" + parm + "'\n");
}

void TraceDbInfo(const sysfile::ConnectionValues& values, const Report& report) {
    if (!report.Debug()) return;
    using sysfile::RecordId;
    report.Trace("\n DB-Informationen:\n");
    report.Trace("  DbSys    = '" + std::string(ShownValue(values, RecordId::kDbSystem)) + "'\n");
    report.Trace("  DbName   = '" + std::string(ShownValue(values, RecordId::kDatabase)) + "'\n");
    report.Trace("  Benutzer = '" + std::string(ShownValue(values, RecordId::kLogin)) + "'\n");
    report.Trace("  Passwort = '" + std::string(ShownValue(values, RecordId::kPass)) + "'\n");
}

// The causes that the set-up's last step found.
void PrintCauses(SetUp& setUp, Report& report) {
    for (const Finding& finding : setUp.TakeNew()) {
        const std::string line = RunLine(finding);
        if (line.empty()) continue;
        // Nothing at all can run without the key: its line needs no /D.
        if (finding.kind == FindingKind::kKeyRefused)
            report.CauseAtOnce(line);
        else
            report.Cause(line);
    }
}

// kStatusSuccess when connected, else the run's status.
int Connect(db::Connection& connection, SetUp& setUp, const Guard& guard, long waitSeconds,
            Report& report) {
    report.Flush();
    report.Connecting(true);
    // Under /D each try that is repeated says why, where it happened.
    const std::string database(ShownValue(setUp.Values(), sysfile::RecordId::kDatabase));
    const auto retried = [&](std::size_t tries, const db::Result& refused,
                             std::chrono::milliseconds pause) {
        if (report.Debug())
            report.Line(ConnectRetryMessage(database, tries, *refused.diagnostic, pause));
    };
    const db::Result connected = setUp.Connect(connection, guard, waitSeconds, retried);
    report.Connecting(false);
    if (connected.outcome != db::Outcome::kError) {
        setUp.TakeNew();
        return kStatusSuccess;
    }
    // The driver's own login timeout at the deadline: nothing was sent.
    const int stopped = guard.StopStatus();
    if (stopped == 0) {
        std::fputs(ConnectStatusLine(kStatusFailed).c_str(), report.Out());
        PrintCauses(setUp, report);
    } else {
        // The driver's timeout message follows from the stop; the stop is the cause.
        setUp.TakeNew();
        report.Cause(StopWhileConnectingMessage(stopped));
        report.TraceStatus(stopped);
    }
    return stopped != 0 ? stopped : kStatusFailed;
}

// The statement as read and judged, the trace between; none when it must not run.
std::optional<std::string> ReadStatement(SetUp& setUp, const std::string& section,
                                         statement::Dialect dialect, Report& report) {
    if (report.Debug()) std::fputs("\nStr GetIniValues\n", report.Out());
    statement::StatementRead read = setUp.ReadStatement(section);
    PrintCauses(setUp, report);
    if (!read.text) return std::nullopt;
    // The operator sees what would have run before why it does not.
    if (report.Debug()) report.Trace("\nSQL-Statement :\n'" + *read.text + "'\n\n");
    const bool runs = setUp.JudgeStatement(read, section, dialect);
    PrintCauses(setUp, report);
    if (!runs) return std::nullopt;
    return std::move(read.text);
}

// The parms put in, with their trace; none when the text must not be sent.
std::optional<SetUp::Prepared> PutInParms(SetUp& setUp, std::string statement,
                                          const std::vector<std::string>& parms,
                                          statement::Dialect dialect, Report& report) {
    SetUp::Prepared prepared = setUp.PutInParms(std::move(statement), parms, dialect);
    if (report.Debug()) {
        report.Trace("\nSQL-Statement modifiziert:\n'" + prepared.text + "'\n\n");
        for (const std::size_t index : prepared.markerParms) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", static_cast<int>(index + 1));
            report.Trace(std::string(" Parameter ") + number + " gebunden = '" + parms[index] +
                         "'\n");
        }
    }
    PrintCauses(setUp, report);
    if (prepared.refused) {
        report.TraceStatus(kStatusFailed);
        return std::nullopt;
    }
    return prepared;
}

// Runs the statement open to a cancel, and reports what the database said.
// batch: the text holds more than one statement.
int Execute(db::Connection& connection, const std::string& statement,
            const std::vector<std::string_view>& boundValues, bool batch, Guard& guard,
            Report& report) {
    report.Flush();
    StatementWindow window(guard, [&connection] { connection.Cancel(); });
    const db::Result executed =
        connection.Execute(statement, boundValues, guard.SecondsToDeadline().value_or(0));
    const int stopStatus = guard.StopStatus();
    const int status = StatementStatus(executed, stopStatus, batch);
    // From here the outcome is known: a late signal or the deadline ends the
    // run with it, even while the disconnect waits on a server gone quiet.
    const bool handlesFree = window.Close(ExitCode(status));
    // The most telling cause first: without /D only the first is shown.
    if (executed.driverMarkers)
        report.Cause(MarkerCountMessage(boundValues.size(), *executed.driverMarkers));
    if (LostAfterSending(executed)) {
        report.Cause(LostConnectionMessage());
    } else if (status == kStatusUnknown && stopStatus != 0 && batch) {
        report.Cause(StoppedBatchMessage());
    } else if (stopStatus != 0 && IsStopStatus(status)) {
        // The driver's "cancelled" follows from the stop; the stop is the cause.
        report.Cause(StopMessage(status));
    }
    report.Diagnostic(executed);
    // MariaDB's "no row" is status 0 too; the count tells it from an update.
    if (report.Debug() && executed.rowCount >= 0) report.Line(RowCountMessage(executed.rowCount));
    report.TraceStatus(status);
    if (!handlesFree) {
        // A cancel still inside the driver holds the statement: freeing it
        // or disconnecting now could pull it from under that call.
        report.Close(status);
        report.Flush();
        platform::ExitAtOnce(ExitCode(status));
    }
    return status;
}

// The steps after the command line. noMemoryStatus is what running out of
// memory in the step under way means for the caller.
int RunStatement(const CommandLine& cmd, long connectWait, Guard& guard, Report& report,
                 int& noMemoryStatus) {
    noMemoryStatus = kStatusFailed;
    TraceParms(cmd.parms, report);

    SetUp setUp(cmd.systemFile);
    const ValuesRead read = setUp.ReadValues();
    PrintCauses(setUp, report);
    if (read == ValuesRead::kKeyRefused) return kStatusKeyRefused;
    TraceDbInfo(setUp.Values(), report);

    db::Connection connection;
    if (const int status = Connect(connection, setUp, guard, connectWait, report);
        status != kStatusSuccess)
        return status;

    // The statement's quotes and comments are read the way its database reads them.
    const statement::Dialect dialect = statement::DialectOfDbms(connection.DbmsName());

    noMemoryStatus = kStatusNoStatement;
    std::optional<std::string> statement = ReadStatement(setUp, cmd.section, dialect, report);
    if (!statement) return kStatusNoStatement;

    noMemoryStatus = kStatusFailed;
    const std::optional<SetUp::Prepared> prepared =
        PutInParms(setUp, std::move(*statement), cmd.parms, dialect, report);
    if (!prepared) return kStatusFailed;
    return Execute(connection, prepared->text, prepared->boundValues, prepared->statements > 1,
                   guard, report);
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, Guard& guard) {
    // A parm that could not be stored would shift the numbers of all
    // after it, and a statement line lost could be its WHERE: neither runs.
    int noMemoryStatus = kStatusUsage;
    try {
        const auto help = [] { return HelpText(platform::DefaultKeyFilePath()); };
        if (const auto text = HelpOrVersion(argc, argv, "zandorex", help)) {
            std::fputs(text->c_str(), out);
            return kStatusSuccess;
        }
        const std::optional<CommandLine> cmd = ParseCommandLine(argc, argv);
        if (!cmd) {
            PrintBanner(out);
            std::fputs(WrongArgumentCountLine().c_str(), out);
            PrintUsage(out);
            return kStatusUsage;
        }
        const char* timeoutText = std::getenv("ZANDOREX_TIMEOUT");
        const std::optional<long> timeout = ParseTimeoutSetting(timeoutText);
        if (!timeout) {
            std::fflush(out);
            std::fprintf(err, "%s\n", TimeoutMessage(timeoutText).c_str());
            return kStatusUsage;
        }
        const char* waitText = std::getenv("ZANDOREX_CONNECT_WAIT");
        const std::optional<long> connectWait = ParseConnectWaitSetting(waitText);
        if (!connectWait) {
            std::fflush(out);
            std::fprintf(err, "%s\n", ConnectWaitMessage(waitText).c_str());
            return kStatusUsage;
        }
        Report report(cmd->debug, out, err);
        int status = 0;
        {
            const LastWords lastWords(guard,
                                      [&report](int exitCode) { report.LastWords(exitCode); });
            status = RunStatement(*cmd, *connectWait, guard, report, noMemoryStatus);
            guard.SetOutcome(ExitCode(status));
        }
        report.Close(status);
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        if (noMemoryStatus == kStatusUsage)
            std::fprintf(err, "%s\n", NoMemoryForParmsMessage().c_str());
        return noMemoryStatus;
    }
}

}  // namespace app
