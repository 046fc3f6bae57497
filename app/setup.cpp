#include "app/setup.h"

#include <thread>
#include <utility>

#include "app/guard.h"
#include "app/mask.h"
#include "app/messages.h"
#include "db/connect_wait.h"
#include "platform/file.h"
#include "statement/statement.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace app {

bool Finding::Passed() const {
    switch (kind) {
        case FindingKind::kKeyRead:
        case FindingKind::kSystemFileRead:
        case FindingKind::kRecordRead:
        case FindingKind::kConnected:
        case FindingKind::kStatementRead:
        case FindingKind::kParmWithoutValue:  // nothing found: the line says what was not checked
            return true;
        case FindingKind::kVerdict:
            return verdict && verdict->kind != db::VerdictKind::kRefused;
        default:
            return false;
    }
}

std::vector<Finding> SetUp::TakeNew() {
    std::vector<Finding> fresh(findings_.begin() + static_cast<std::ptrdiff_t>(taken_),
                               findings_.end());
    taken_ = findings_.size();
    return fresh;
}

Finding& SetUp::Add(FindingKind kind, std::string file) {
    Finding& finding = findings_.emplace_back();
    finding.kind = kind;
    finding.file = std::move(file);
    return finding;
}

ValuesRead SetUp::ReadValues() {
    auto key = std::make_shared<sysfile::KeyFile>(sysfile::LoadDecryptionKey());
    if (key->problem != sysfile::KeyProblem::kNone) {
        Add(FindingKind::kKeyRefused, key->path).keyFile = std::move(key);
        return ValuesRead::kKeyRefused;
    }
    Add(FindingKind::kKeyRead, key->path);

    int error = 0;
    const std::optional<std::string> text = platform::ReadTextFile(systemFile_, &error);
    if (!text) {
        Add(FindingKind::kSystemFileUnreadable, systemFile_).error = error;
        return ValuesRead::kNoSystemFile;
    }
    values_ = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key->key.View()));
    MaskPasswordFromNowOn(values_.password.View());
    const bool utf16 = sysfile::StartsWithUtf16Mark(*text);
    // No record of a UTF-16 file reads as written: its one line says all.
    Add(utf16 ? FindingKind::kSystemFileUtf16 : FindingKind::kSystemFileRead, systemFile_);
    // Judged as decrypted, before a value is dropped.
    const bool fits = !utf16 && JudgeFit();
    // A longer name is dropped, not cut, whatever else is wrong: a cut data
    // source name could name another data source.
    std::vector<bool> tooLong;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        platform::SecretString& value = values_.Value(rule.id);
        tooLong.push_back(rule.longestValue != 0 && value.Size() > rule.longestValue);
        if (tooLong.back()) value.Clear();
    }
    if (!fits) return ValuesRead::kUnfit;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules)
        Lookup(rule, tooLong[static_cast<std::size_t>(rule.id)]);
    return ValuesRead::kRead;
}

Finding& SetUp::AddRecord(FindingKind kind, sysfile::RecordId id) {
    const sysfile::RecordSource& source = values_.Source(id);
    Finding& finding = Add(kind, systemFile_);
    finding.record = id;
    finding.line = source.line;
    finding.key = source.key;
    return finding;
}

// Every value is judged by its own rule, not the record's: a catch-all
// record answers DATABASE too, and must then hold a name.
bool SetUp::JudgeFit() {
    std::string unfitLines;
    bool fits = true;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        const sysfile::RecordSource& source = values_.Source(rule.id);
        if (source.line == 0) continue;
        if (source.lowerCaseHex) {
            AddRecord(FindingKind::kLowerCaseHex, rule.id);
            fits = false;
        } else if (!sysfile::FitsRecord(rule.id, values_.Value(rule.id).View())) {
            AddRecord(FindingKind::kKeyDoesNotFit, rule.id);
            unfitLines += (unfitLines.empty() ? "" : ", ") + std::to_string(source.line);
            fits = false;
        }
    }
    if (!unfitLines.empty()) Add(FindingKind::kKeyDoesNotFitFile, systemFile_).value = unfitLines;
    return fits;
}

// Which record answered, and its value as it may be shown.
void SetUp::Lookup(const sysfile::RecordRule& rule, bool tooLong) {
    const platform::SecretString& value = values_.Value(rule.id);
    if (values_.Source(rule.id).line == 0) {
        AddRecord(FindingKind::kNoRecord, rule.id);
    } else if (tooLong) {
        AddRecord(FindingKind::kValueTooLong, rule.id);
    } else if (rule.required && value.Empty()) {
        AddRecord(FindingKind::kValueEmpty, rule.id);
    } else {
        AddRecord(FindingKind::kRecordRead, rule.id).value = ShownValue(values_, rule.id);
    }
}

db::Result SetUp::Connect(db::Connection& connection, const Guard& guard, long waitSeconds,
                          const RetryHeard& retried) {
    // The driver manager would only say "invalid string or buffer length".
    if (values_.database.Size() > db::kMaxDataSourceNameChars) {
        Finding& finding = Add(FindingKind::kDataSourceNameTooLong);
        finding.record = sysfile::RecordId::kDatabase;
        finding.value = ShownValue(values_, sysfile::RecordId::kDatabase);
        values_.password.Clear();
        db::Result refused;
        refused.outcome = db::Outcome::kError;
        return refused;
    }
    // Each try hands the driver the deadline as it then stands.
    const auto attempt = [&] {
        return connection.Connect(values_.database.CStr(), values_.login.CStr(),
                                  values_.password.CStr(), guard.SecondsToDeadline().value_or(0));
    };
    db::WaitHost host = db::RealWaitHost();
    // A stop during a pause ends the run from the watcher; this only keeps
    // a stop that came between two calls from starting another try.
    host.sleep = [&guard](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
        return guard.StopStatus() == 0;
    };
    db::ConnectWait wait{std::chrono::seconds(waitSeconds)};
    if (const auto deadline = guard.Deadline()) wait.deadline = *deadline;
    const db::Tried tried = db::ConnectWithRetry(attempt, wait, host, retried);
    const db::Result& connected = tried.result;
    Finding& finding = Add(connected.outcome != db::Outcome::kError ? FindingKind::kConnected
                                                                    : FindingKind::kConnectFailed);
    finding.record = sysfile::RecordId::kDatabase;
    finding.value = ShownValue(values_, sysfile::RecordId::kDatabase);
    if (connected.outcome == db::Outcome::kError) {
        finding.diagnostic = connected.diagnostic;
        finding.tries = tried.tries;
        finding.spent = tried.spent;
    }
    values_.password.Clear();
    return connected;
}

statement::StatementRead SetUp::ReadStatement(const std::string& section) {
    statement::StatementRead read = statement::ReadStatement(section, values_.dbSys.View());
    if (!read.text) {
        Finding& finding = Add(FindingKind::kNoStatement, read.path);
        finding.section = section;
        finding.value = ShownValue(values_, sysfile::RecordId::kDbSystem);
        finding.statement = read;
    }
    return read;
}

bool SetUp::JudgeStatement(const statement::StatementRead& read, const std::string& section,
                           statement::Dialect dialect) {
    const auto add = [&](FindingKind kind) -> Finding& {
        Finding& finding = Add(kind, read.path);
        finding.section = section;
        finding.statement = read;
        return finding;
    };
    if (read.problem != statement::StatementProblem::kNone) {
        add(FindingKind::kStatementRefused);
        return false;
    }
    // The lines are joined with a blank, so a line comment would run on
    // over every line after its own: the statement that ran would not be
    // the one written.
    if (const auto line =
            statement::FindSwallowingCommentAnyQuoting(*read.text, read.lineStarts, dialect)) {
        add(FindingKind::kSwallowingComment).line = *line;
        return false;
    }
    if (const auto open = statement::FindOpenPiece(*read.text, read.lineStarts, dialect)) {
        add(FindingKind::kOpenPiece).openPiece = open;
        return false;
    }
    add(FindingKind::kStatementRead);
    return true;
}

SetUp::Prepared SetUp::PutInParms(std::string text, const std::vector<std::string>& parms,
                                  statement::Dialect dialect) {
    Prepared prepared;
    statement::ReplaceParms(text, parms);
    prepared.markerParms = statement::BindMarkers(text, parms, dialect);
    prepared.text = std::move(text);
    prepared.boundValues.reserve(prepared.markerParms.size());
    for (const std::size_t index : prepared.markerParms)
        prepared.boundValues.emplace_back(parms[index]);
    prepared.statements = statement::CountStatementsAnyQuoting(prepared.text, dialect);
    // No driver counts the markers of a whole batch right, and MariaDB binds
    // them across its parts: a value could land in the wrong statement.
    if (!prepared.boundValues.empty() && prepared.statements > 1) {
        Add(FindingKind::kMarkersInBatch).line = prepared.statements;
        prepared.refused = true;
    }
    return prepared;
}

std::optional<db::Verdict> SetUp::Compile(db::Connection& connection, const Prepared& prepared,
                                          statement::Dialect dialect, long timeoutSeconds) {
    // A placeholder or marker that stays is no statement the run would send
    // with the values it takes: the database's answer would be about another.
    const std::vector<statement::Marker> unbound = statement::FindMarkers(prepared.text, dialect);
    const std::optional<std::size_t> at = !unbound.empty()
                                              ? std::optional(unbound.front().at)
                                              : statement::FindPlaceholder(prepared.text);
    if (at) {
        Add(FindingKind::kParmWithoutValue).value =
            prepared.text.substr(*at, statement::kMarkerSize);
        return std::nullopt;
    }
    db::Verdict verdict = connection.Compile(prepared.text, prepared.boundValues.size(),
                                             prepared.statements, timeoutSeconds);
    Finding& finding = Add(FindingKind::kVerdict);
    finding.verdict = verdict;
    finding.line = prepared.boundValues.size();
    return verdict;
}

}  // namespace app
