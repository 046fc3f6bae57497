#include "app/run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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
#include "app/trace.h"
#include "db/odbc.h"
#include "platform/system.h"
#include "statement/integrity.h"
#include "statement/lexer.h"
#include "statement/statement.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

// What a run prints: with /D the trace on out and the causes on err, and
// always the few lines that a caller sees without it.
class Report {
public:
    Report(bool debug, std::FILE* out, std::FILE* err, LastWords& lastWords)
        : debug_(debug), out_(out), err_(err), lastWords_(lastWords) {
        MakeStopWords();
    }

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
        std::fprintf(err_, "%s\n", line.c_str());
    }
    // A piece of the trace on out.
    void Trace(const std::string& text) const { std::fputs(text.c_str(), out_); }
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
        if (const std::string line = ClosingLine(status); !line.empty()) Line(line);
    }
    // What Close would print now; empty when nothing.
    std::string ClosingLine(int status) const { return ClosingLineFor(cause_, status); }
    // What a stop once the outcome is known says: what Close would.
    Words OutcomeWords(int status) const { return {{}, Shown(ClosingLine(status))}; }
    // The same while the causes found are not out yet: with /D all of them
    // and the trace's status line.
    Words OutcomeWords(const std::vector<std::string>& causes, int status) const {
        if (!debug_) {
            if (cause_.empty() && !causes.empty())
                return {{}, Shown(ClosingLineFor(causes.front(), status))};
            return OutcomeWords(status);
        }
        Words words{TraceStatusLine(status), {}};
        for (const std::string& cause : causes) words.err += Shown(cause);
        return words;
    }

    // The connect is under way: a stop then says that it did not complete.
    void Connecting(bool connecting) {
        connecting_ = connecting;
        MakeStopWords();
    }
    // A line as it goes to standard error, ready to be written as it is.
    static std::string Shown(const std::string& line) { return line.empty() ? line : line + "\n"; }

private:
    std::string ClosingLineFor(const std::string& cause, int status) const {
        if (status == kStatusSuccess || status == kStatusNoRow) return {};
        if (cause.empty()) return StopMessage(status);
        return !debug_ && !told_ ? cause : std::string();
    }
    // What a stop that ends the process from the watcher says: the trace's
    // status line and the stop, made before it can come.
    void MakeStopWords() {
        lastWords_.SetForStops([this](int status) {
            return Words{
                debug_ ? TraceStatusLine(status) : std::string(),
                Shown(connecting_ ? StopWhileConnectingMessage(status) : StopMessage(status))};
        });
    }

    bool debug_;
    std::FILE* out_;
    std::FILE* err_;
    LastWords& lastWords_;
    std::string cause_;
    bool told_ = false;  // cause_ is out already
    bool connecting_ = false;
};

void TraceParms(const std::vector<std::string>& parms, const Report& report) {
    if (!report.Debug()) return;
    for (const std::string& parm : parms) report.Trace(TraceParmLine(parm));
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
        if (!report.Debug()) return;
        // A driver may quote the login or the connection string it was given.
        db::Diagnostic shown = *refused.diagnostic;
        shown.message = MaskPassword(std::move(shown.message));
        report.Line(ConnectRetryMessage(database, tries, shown, pause));
    };
    // The password stays for a connect again after a lost connection.
    const db::Result connected =
        setUp.Connect(connection, guard, waitSeconds, retried, SetUp::Password::kKeep);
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
    if (report.Debug()) std::fputs(TraceStatementFileStep().c_str(), report.Out());
    statement::StatementRead read = setUp.ReadStatement(section);
    PrintCauses(setUp, report);
    if (!read.text) return std::nullopt;
    // The operator sees what would have run before why it does not.
    if (report.Debug()) report.Trace(TraceStatementRead(*read.text));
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
        report.Trace(TraceStatementPrepared(prepared.text));
        for (const std::size_t index : prepared.markerParms)
            report.Trace(TraceBoundParm(index, parms[index]));
    }
    PrintCauses(setUp, report);
    if (prepared.refused) {
        report.TraceStatus(kStatusFailed);
        return std::nullopt;
    }
    return prepared;
}

// What running out of memory means in the step under way: its status, and
// its line, made before it can be needed.
struct NoMemory {
    int status = kStatusUsage;
    std::string line;
};

// What the run says about an executed statement, the most telling cause
// first: without /D only the first is shown.
std::vector<std::string> ExecutedCauses(const db::Result& executed, std::size_t bound,
                                        int stopStatus, int status, bool batch) {
    std::vector<std::string> causes;
    if (executed.driverMarkers)
        causes.push_back(MarkerCountMessage(bound, *executed.driverMarkers));
    if (LostAfterSending(executed)) {
        causes.push_back(LostConnectionMessage());
    } else if (db::SaidStillExecuting(executed)) {
        causes.push_back(StillExecutingMessage());
    } else if (status == kStatusUnknown && stopStatus != 0 && batch) {
        causes.push_back(StoppedBatchMessage());
    } else if (stopStatus != 0 && IsStopStatus(status)) {
        // The driver's "cancelled" follows from the stop; the stop is the cause.
        causes.push_back(StopMessage(status));
    }
    if (executed.diagnostic) causes.push_back(DiagnosticLine(*executed.diagnostic));
    return causes;
}

// How long a run without ZANDOREX_TIMEOUT waits for a lost transaction to
// settle once its session was ended: milliseconds, as measured.
constexpr std::chrono::seconds kSettleBound{30};

// A lost connection as the database told it on a connect again.
struct Resolved {
    int status = kStatusUnknown;
    std::vector<std::string> causes;
    long long rowCount = -1;
};

// The status of a lost statement once the database said what became of
// its transaction; lost: the diagnostic that said the connection went.
Resolved Judge(const db::Resolution& resolution, const db::CommittedRun& run,
               const std::string& lost) {
    const auto unresolved = [&](Unresolved why) {
        Resolved r{kStatusUnknown, {UnresolvedMessage(why)}};
        if (resolution.diagnostic) r.causes.push_back(DiagnosticLine(*resolution.diagnostic));
        r.causes.push_back(lost);
        return r;
    };
    switch (resolution.settled) {
        case db::Settled::kCommitted:
            // Only the run's COMMIT, sent after the statement's success, commits it.
            if (!run.committing) return unresolved(Unresolved::kNoCommitSent);
            return {StatementStatus(*run.committing),
                    {LostAfterCommitMessage(), lost},
                    run.committing->rowCount};
        case db::Settled::kAborted:
            return {kStatusFailed, {LostBeforeCommitMessage(), lost}};
        case db::Settled::kOtherServer:
            return unresolved(Unresolved::kOtherServer);
        case db::Settled::kEndRefused:
            return unresolved(Unresolved::kEndRefused);
        case db::Settled::kAskRefused:
            return unresolved(Unresolved::kAskRefused);
        case db::Settled::kStillRunning:
            break;
    }
    return unresolved(Unresolved::kStillRunning);
}

// Connects again and asks the server what became of the lost transaction.
// The run's outcome stands as unknown meanwhile: a stop ends it so.
Resolved ResolveLoss(const db::CommittedRun& run, SetUp& setUp, long connectWait,
                     const Guard& guard) {
    const std::string lost = DiagnosticLine(*run.result.diagnostic);
    db::Connection again;
    const db::Result connected = setUp.Connect(again, guard, connectWait);
    setUp.TakeNew();
    if (connected.outcome == db::Outcome::kError) {
        Resolved r{kStatusUnknown, {UnresolvedMessage(Unresolved::kNoConnection)}};
        if (connected.diagnostic) r.causes.push_back(DiagnosticLine(*connected.diagnostic));
        r.causes.push_back(lost);
        return r;
    }
    const auto until = guard.Deadline().value_or(std::chrono::steady_clock::now() + kSettleBound);
    return Judge(again.Resolve(*run.mark, until, guard.SecondsToDeadline().value_or(0)), run, lost);
}

// The statement as the run sends it, and how a lost connection is met.
struct Sending {
    const SetUp::Prepared& prepared;
    // One data change on PostgreSQL: committed by the run, so that a lost
    // connection can be resolved on a connect again.
    bool resolvable = false;
    long connectWait = 0;
    // A batch on SQLite: its driver runs the text as one call and gives one
    // result with a row count of 0, so the session counts the rows changed.
    bool sessionCounts = false;
};

// The rows the session changed since it began, as SQLite counts them
// (triggers' too); none when it does not say.
std::optional<long long> TotalChanges(db::Connection& connection) {
    const std::optional<std::string> value = connection.QueryValue("SELECT total_changes()");
    if (!value) return std::nullopt;
    long long changes = 0;
    const char* end = value->data() + value->size();
    const auto [at, error] = std::from_chars(value->data(), end, changes);
    if (error != std::errc() || at != end) return std::nullopt;
    return changes;
}

// Runs the statement open to a cancel, and reports what the database said.
int Execute(db::Connection& connection, const Sending& sending, SetUp& setUp, Guard& guard,
            Report& report, NoMemory& noMemory) {
    const std::string& statement = sending.prepared.text;
    const std::vector<std::string_view>& boundValues = sending.prepared.boundValues;
    const bool batch = sending.prepared.statements > 1;
    const std::optional<long long> changesBefore =
        sending.sessionCounts ? TotalChanges(connection) : std::nullopt;
    noMemory = {kStatusUnknown, NoMemoryMessage(NoMemoryAt::kWhileSent)};
    report.Flush();
    StatementWindow window(guard, [&connection] { connection.Cancel(); });
    const long timeout = guard.SecondsToDeadline().value_or(0);
    const db::CommittedRun run =
        sending.resolvable ? connection.ExecuteAndCommit(statement, boundValues, timeout)
                           : db::CommittedRun{connection.Execute(statement, boundValues, timeout,
                                                                 sending.prepared.severalResults),
                                              std::nullopt, std::nullopt};
    const db::Result& executed = run.result;
    std::optional<long long> counted;
    if (changesBefore && executed.outcome == db::Outcome::kSuccess &&
        executed.results.size() < sending.prepared.statements)
        if (const std::optional<long long> after = TotalChanges(connection))
            counted = *after - *changesBefore;
    const int stopStatus = guard.StopStatus();
    int status = StatementStatus(executed, stopStatus, batch, sending.prepared.kinds, counted);
    noMemory = {status, NoMemoryMessage(NoMemoryAt::kAfterOutcome)};
    std::vector<std::string> causes =
        ExecutedCauses(executed, boundValues.size(), stopStatus, status, batch);
    // From here the outcome is known: a late signal or the deadline ends the
    // run with it, even while the disconnect waits on a server gone quiet,
    // and says what the lines below would.
    const bool handlesFree = window.Close(ExitCode(status), report.OutcomeWords(causes, status));
    long long rowCount = RowsAffected(executed, sending.prepared.statements, counted);
    if (handlesFree && stopStatus == 0 && run.mark && LostAfterSending(executed)) {
        Resolved resolved = ResolveLoss(run, setUp, sending.connectWait, guard);
        status = resolved.status;
        causes = std::move(resolved.causes);
        rowCount = resolved.rowCount;
        noMemory = {status, NoMemoryMessage(NoMemoryAt::kAfterOutcome)};
        guard.SetOutcome(ExitCode(status), report.OutcomeWords(causes, status));
        // A run that ends well says what happened on the way, /D or not.
        if ((status == kStatusSuccess || status == kStatusNoRow) && !report.Debug())
            report.Line(causes.front());
    }
    for (const std::string& cause : causes) report.Cause(cause);
    if (report.Debug() && rowCount >= 0) report.Line(RowCountMessage(rowCount));
    report.TraceStatus(status);
    guard.SetOutcome(ExitCode(status), report.OutcomeWords(status));
    if (!handlesFree) {
        // A cancel still inside the driver holds the statement: freeing it
        // or disconnecting now could pull it from under that call.
        report.Close(status);
        report.Flush();
        platform::ExitAtOnce(ExitCode(status));
    }
    return status;
}

// Whether every reading of the text takes it for one data change.
bool IsOneDataChange(const SetUp::Prepared& prepared, statement::Dialect dialect) {
    return prepared.statements == 1 &&
           std::ranges::all_of(statement::QuotingsOf(dialect), [&](statement::Quoting quoting) {
               return statement::IsDataChange(prepared.text, dialect, quoting);
           });
}

// The steps after the command line. noMemory: what running out of memory
// in the step under way means for the caller.
int RunStatement(const CommandLine& cmd, long connectWait, Guard& guard, Report& report,
                 NoMemory& noMemory) {
    noMemory = {kStatusFailed, NoMemoryMessage(NoMemoryAt::kBeforeSending)};
    TraceParms(cmd.parms, report);

    SetUp setUp(cmd.systemFile);
    const ValuesRead read = setUp.ReadValues();
    PrintCauses(setUp, report);
    if (read == ValuesRead::kKeyRefused || read == ValuesRead::kSystemFileOpen)
        return kStatusKeyRefused;
    if (report.Debug()) report.Trace(TraceDbInfo(setUp.Values()));
    // As a refused connection ends, without asking for a data source ''.
    if (read == ValuesRead::kNoRecords) {
        std::fputs(ConnectStatusLine(kStatusFailed).c_str(), report.Out());
        return kStatusFailed;
    }

    db::Connection connection;
    if (const int status = Connect(connection, setUp, guard, connectWait, report);
        status != kStatusSuccess)
        return status;

    // The statement's quotes and comments are read the way its database,
    // and the session, read them.
    const statement::Dialect dialect = setUp.ReadSession(connection);
    // Only PostgreSQL can tell what became of a statement whose connection was lost.
    const bool postgres = dialect == statement::Dialect::kPostgres;
    if (!postgres) setUp.ForgetPassword();

    noMemory.status = kStatusNoStatement;
    std::optional<std::string> statement = ReadStatement(setUp, cmd.section, dialect, report);
    if (!statement) return kStatusNoStatement;

    noMemory.status = kStatusFailed;
    const std::optional<SetUp::Prepared> prepared =
        PutInParms(setUp, std::move(*statement), cmd.parms, dialect, report);
    if (!prepared) return kStatusFailed;
    const Sending sending{*prepared, postgres && IsOneDataChange(*prepared, dialect), connectWait,
                          dialect == statement::Dialect::kSqlite && prepared->statements > 1};
    if (!sending.resolvable) setUp.ForgetPassword();
    return Execute(connection, sending, setUp, guard, report, noMemory);
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, Guard& guard,
        const TimeoutSetting& timeout) {
    // A parm that could not be stored would shift the numbers of all
    // after it, and a statement line lost could be its WHERE: neither runs.
    NoMemory noMemory{kStatusUsage, NoMemoryForParmsMessage()};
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
        if (!timeout.seconds) {
            std::fflush(out);
            std::fprintf(err, "%s\n", TimeoutMessage(timeout.text).c_str());
            return kStatusUsage;
        }
        const char* waitText = std::getenv("ZANDOREX_CONNECT_WAIT");
        const std::optional<long> connectWait = ParseConnectWaitSetting(waitText);
        if (!connectWait) {
            std::fflush(out);
            std::fprintf(err, "%s\n", ConnectWaitMessage(waitText).c_str());
            return kStatusUsage;
        }
        LastWords lastWords(guard);
        Report report(cmd->debug, out, err, lastWords);
        const int status = RunStatement(*cmd, *connectWait, guard, report, noMemory);
        guard.SetOutcome(ExitCode(status), report.OutcomeWords(status));
        report.Close(status);
        // Said: a stop from here says nothing more.
        guard.SetOutcome(ExitCode(status));
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        std::fprintf(err, "%s\n", noMemory.line.c_str());
        return noMemory.status;
    }
}

}  // namespace app
