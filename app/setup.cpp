#include "app/setup.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "app/guard.h"
#include "app/mask.h"
#include "db/connect_wait.h"
#include "platform/file.h"
#include "statement/integrity.h"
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
        case FindingKind::kRecordsShadowed:  // a warning: files that pass keep passing
        case FindingKind::kConnected:
        case FindingKind::kStatementRead:
        case FindingKind::kParmWithoutValue:  // nothing found: the line says what was not checked
        case FindingKind::kSplitByDriver:
        case FindingKind::kUnusedArgument:  // calls that pass keep passing
            return true;
        case FindingKind::kVerdict:
            return Get<Verdict>().verdict.kind != db::VerdictKind::kRefused;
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

void SetUp::Add(FindingKind kind, Finding::Detail detail) {
    findings_.push_back({kind, std::move(detail)});
}

ValuesRead SetUp::ReadValues(bool nameShadowed) {
    auto key = std::make_shared<sysfile::KeyFile>(sysfile::LoadDecryptionKey());
    if (key->problem != sysfile::KeyProblem::kNone) {
        Add(FindingKind::kKeyRefused, Finding::KeyRefusal{std::move(key)});
        return ValuesRead::kKeyRefused;
    }
    Add(FindingKind::kKeyRead, Finding::File{key->path});

    // Whoever may write it chooses the data source, the login and the statement file.
    if (platform::ForeignWriter writer = platform::ForeignWriterOf(systemFile_); writer.Any()) {
        Add(FindingKind::kSystemFileOpen, Finding::OpenToWriters{systemFile_, std::move(writer)});
        return ValuesRead::kSystemFileOpen;
    }
    int error = 0;
    const std::optional<std::string> text = platform::ReadTextFile(systemFile_, &error);
    if (!text) {
        Add(FindingKind::kSystemFileUnreadable, Finding::Unreadable{systemFile_, error});
        return ValuesRead::kNoSystemFile;
    }
    values_ = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key->key.View()));
    MaskPasswordFromNowOn(values_.password.View());
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules)
        isPassword_[static_cast<std::size_t>(rule.id)] = IsPasswordValue(values_, rule.id);
    const bool utf16 = sysfile::StartsWithUtf16Mark(*text);
    bool anyRecord = false;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules)
        anyRecord = anyRecord || values_.Source(rule.id).line != 0;
    // Four "no record" lines would hide the one likely cause: another file.
    if (!anyRecord && !utf16) {
        Add(FindingKind::kNoRecords, Finding::File{systemFile_});
        return ValuesRead::kNoRecords;
    }
    // No record of a UTF-16 file reads as written: its one line says all.
    Add(utf16 ? FindingKind::kSystemFileUtf16 : FindingKind::kSystemFileRead,
        Finding::File{systemFile_});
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
    // Only the check walks the whole file for them: a run reads up to its answers.
    std::array<sysfile::Shadowing, sysfile::kRecordRules.size()> shadowing;
    if (nameShadowed) shadowing = sysfile::ShadowedRecords(*text);
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        const auto at = static_cast<std::size_t>(rule.id);
        Lookup(rule, tooLong[at]);
        if (!shadowing[at].shadowed.empty())
            Add(FindingKind::kRecordsShadowed,
                Finding::Shadowed{RecordOf(rule.id), std::move(shadowing[at].shadowed)});
    }
    return ValuesRead::kRead;
}

Finding::Record SetUp::RecordOf(sysfile::RecordId id) const {
    const sysfile::RecordSource& source = values_.Source(id);
    return {systemFile_, id, source.line, source.key};
}

// Every value is judged by its own rule, not the record's: a catch-all
// record answers DATABASE too, and must then hold a name.
bool SetUp::JudgeFit() {
    std::vector<std::size_t> unfitLines;
    bool fits = true;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        const sysfile::RecordSource& source = values_.Source(rule.id);
        if (source.line == 0) continue;
        if (source.lowerCaseHex) {
            Add(FindingKind::kLowerCaseHex, RecordOf(rule.id));
            fits = false;
        } else if (!sysfile::FitsRecord(rule.id, values_.Value(rule.id).View())) {
            Add(FindingKind::kKeyDoesNotFit, RecordOf(rule.id));
            // A catch-all record answers several lookups: its line once.
            if (std::ranges::find(unfitLines, source.line) == unfitLines.end())
                unfitLines.push_back(source.line);
            fits = false;
        }
    }
    std::ranges::sort(unfitLines);  // in file order, as zandorex-seal --rekey names them
    if (!unfitLines.empty())
        Add(FindingKind::kKeyDoesNotFitFile, Finding::UnfitLines{systemFile_, unfitLines});
    return fits;
}

// Which record answered, and its value as it may be shown.
void SetUp::Lookup(const sysfile::RecordRule& rule, bool tooLong) {
    const platform::SecretString& value = values_.Value(rule.id);
    if (values_.Source(rule.id).line == 0) {
        Add(FindingKind::kNoRecord, RecordOf(rule.id));
    } else if (tooLong) {
        Add(FindingKind::kValueTooLong, RecordOf(rule.id));
    } else if (rule.required && value.Empty()) {
        Add(FindingKind::kValueEmpty, RecordOf(rule.id));
    } else {
        Add(FindingKind::kRecordRead, Finding::RecordRead{RecordOf(rule.id), Shown(rule.id)});
    }
}

db::Result SetUp::Connect(db::Connection& connection, const Guard& guard, long waitSeconds,
                          const RetryHeard& retried, Password after) {
    // The driver manager would only say "invalid string or buffer length".
    if (values_.database.Size() > db::kMaxDataSourceNameChars) {
        Add(FindingKind::kDataSourceNameTooLong,
            Finding::DataSource{Shown(sysfile::RecordId::kDatabase)});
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
    std::string shown = Shown(sysfile::RecordId::kDatabase);
    if (connected.outcome == db::Outcome::kError) {
        // unixODBC answers a Driver= that names no installed driver as it
        // answers a data source that is not there: IM002, the same words.
        std::optional<db::ListedDataSource> listed;
        if (connected.diagnostic && connected.diagnostic->sqlstate == "IM002")
            listed = db::FindListedDataSource(values_.database.View());
        const bool notInstalled = listed && !listed->driver.empty() && !listed->driverInstalled;
        // A driver may quote the login or the connection string it was given.
        std::optional<db::Diagnostic> diagnostic = connected.diagnostic;
        if (diagnostic) diagnostic->message = MaskPassword(std::move(diagnostic->message));
        Add(notInstalled ? FindingKind::kDriverNotInstalled : FindingKind::kConnectFailed,
            Finding::ConnectFailure{std::move(shown), std::move(diagnostic), tried.tries,
                                    tried.spent, notInstalled ? listed->driver : std::string()});
    } else
        Add(FindingKind::kConnected, Finding::DataSource{std::move(shown)});
    if (after == Password::kClear) values_.password.Clear();
    return connected;
}

std::string SetUp::Shown(sysfile::RecordId id) const {
    return isPassword_[static_cast<std::size_t>(id)] ? std::string(kMask)
                                                     : std::string(values_.Value(id).View());
}

statement::Dialect SetUp::ReadSession(db::Connection& connection) {
    connection_ = &connection;
    sessionAsked_ = false;
    session_.reset();
    return statement::DialectOfDbms(connection.DbmsName());
}

// Most texts read alike under every setting: they cost the server no query.
std::optional<statement::Quoting> SetUp::Session(std::string_view text,
                                                 statement::Dialect dialect) {
    // The check without a connection reads as the run would on the server's
    // default settings.
    if (!connection_) return statement::QuotingsOf(dialect).front();
    if (!sessionAsked_ && statement::QuotingMatters(text, dialect)) {
        sessionAsked_ = true;
        if (const std::string_view query = statement::SessionQuotingQuery(dialect); !query.empty())
            if (const auto value = connection_->QueryValue(std::string(query)))
                session_ = statement::SessionQuotingOf(dialect, *value);
    }
    if (session_ || statement::QuotingMatters(text, dialect)) return session_;
    return statement::QuotingsOf(dialect).front();
}

statement::StatementRead SetUp::ReadStatement(const std::string& section) {
    statement::StatementRead read = statement::ReadStatement(section, values_.dbSys.View());
    // Whoever may write it runs any SQL with the run's login.
    platform::ForeignWriter writer;
    if (!read.path.empty()) writer = platform::ForeignWriterOf(read.path);
    // The file's name holds DB_SYSTEM: where that is the password (a
    // catch-all record), the name shows the mask in its place.
    const std::string dbSys = Shown(sysfile::RecordId::kDbSystem);
    const std::string name = statement::StatementFileName(values_.dbSys.View());
    if (dbSys != values_.dbSys.View() && read.path.ends_with(name))
        read.path.replace(read.path.size() - name.size(), name.size(),
                          statement::StatementFileName(dbSys));
    if (writer.Any()) {
        Add(FindingKind::kStatementFileOpen, Finding::OpenToWriters{read.path, std::move(writer)});
        statement::StatementRead refused;
        refused.path = std::move(read.path);
        return refused;
    }
    if (!read.text) Add(FindingKind::kNoStatement, Finding::NoStatement{read, section, dbSys});
    return read;
}

bool SetUp::JudgeStatement(const statement::StatementRead& read, const std::string& section,
                           statement::Dialect dialect) {
    if (read.problem != statement::StatementProblem::kNone) {
        // The line says what was cut or left out, not what was read.
        statement::StatementRead refused;
        refused.lineStarts = read.lineStarts;
        refused.path = read.path;
        refused.problem = read.problem;
        refused.fileError = read.fileError;
        refused.key = read.key;
        refused.singleQuotedKey = read.singleQuotedKey;
        refused.utf16 = read.utf16;
        Add(FindingKind::kStatementRefused, Finding::NoStatement{std::move(refused), section, {}});
        return false;
    }
    // The reader takes a pair of quotes off a value: a line that was a
    // literal as a whole would run as code.
    if (!read.singleQuotedKey.empty()) {
        Add(FindingKind::kQuotedLine, Finding::QuotedLine{section, read.singleQuotedKey});
        return false;
    }
    const std::string& text = *read.text;
    const std::optional<statement::Quoting> session = Session(text, dialect);
    const std::vector<statement::Quoting> readings =
        statement::ReadingsToJudge(text, dialect, session);
    // The lines are joined with a blank, so a line comment would run on
    // over every line after its own, in code or in a body that is code:
    // the statement that ran would not be the one written.
    const auto lowest = [&](auto find) {
        std::optional<std::size_t> line;
        for (const statement::Quoting& quoting : readings)
            if (const auto found = find(quoting); found && (!line || *found < *line)) line = found;
        return line;
    };
    if (const auto line = lowest([&](statement::Quoting q) {
            return statement::FindSwallowingComment(text, read.lineStarts, dialect, q);
        })) {
        Add(FindingKind::kSwallowingComment, Finding::SwallowingComment{section, *line});
        return false;
    }
    if (const auto line = lowest([&](statement::Quoting q) {
            return statement::FindCommentInBody(text, read.lineStarts, dialect, q);
        })) {
        Add(FindingKind::kCommentInBody, Finding::SwallowingComment{section, *line});
        return false;
    }
    // A text that a server of the session's reading (or the default) reads
    // whole is never refused for a setting it does not have.
    if (const auto open =
            statement::FindOpenPiece(text, read.lineStarts, dialect,
                                     session.value_or(statement::QuotingsOf(dialect).front()))) {
        Add(FindingKind::kOpenPiece, Finding::OpenPiece{section, *open});
        return false;
    }
    // Nothing of a transaction left open is applied: the server rolls it
    // back at disconnect, after a run that said it succeeded.
    if (const auto at = lowest([&](statement::Quoting q) {
            return statement::FindOpenTransaction(statement::SplitBatch(text, dialect, q));
        })) {
        Add(FindingKind::kOpenTransaction,
            Finding::OpenTransaction{section, statement::LineOf(read.lineStarts, *at)});
        return false;
    }
    Add(FindingKind::kStatementRead, Finding::StatementText{read.path, section, *read.text});
    return true;
}

SetUp::Prepared SetUp::PutInParms(std::string text, const std::vector<std::string>& parms,
                                  statement::Dialect dialect) {
    Prepared prepared;
    std::vector<std::size_t> used = statement::ReplaceParms(text, parms);
    // A $parm value may bring what the session reads its own way.
    const std::optional<statement::Quoting> session = Session(text, dialect);
    prepared.markerParms = statement::BindMarkers(
        text, parms, dialect, session.value_or(statement::QuotingsOf(dialect).front()));
    used.insert(used.end(), prepared.markerParms.begin(), prepared.markerParms.end());
    for (std::size_t index = 0; index < parms.size(); ++index)
        if (std::ranges::find(used, index) == used.end()) prepared.unusedParms.push_back(index);
    prepared.text = std::move(text);
    prepared.boundValues.reserve(prepared.markerParms.size());
    for (const std::size_t index : prepared.markerParms)
        prepared.boundValues.emplace_back(parms[index]);
    // The highest count of the readings: a count too low would call a batch
    // one statement.
    statement::Batch batch;
    for (const statement::Quoting& quoting :
         statement::ReadingsToJudge(prepared.text, dialect, session)) {
        statement::Batch split = statement::SplitBatch(prepared.text, dialect, quoting);
        if (batch.parts.empty() || split.parts.size() > batch.parts.size()) {
            batch = std::move(split);
        }
    }
    prepared.statements = batch.parts.size();
    for (const statement::BatchPart& part : batch.parts) {
        const std::string_view partText =
            std::string_view(prepared.text).substr(part.begin, part.end - part.begin);
        const std::string first = statement::FirstKeyword(partText, dialect);
        prepared.kinds.push_back(
            statement::IsTransactionControl(part.role) ? StatementKind::kControl
            : first == "UPDATE" || first == "DELETE"   ? StatementKind::kSearchedChange
                                                       : StatementKind::kOther);
    }
    // A procedure may give a result for each statement it runs.
    prepared.severalResults =
        prepared.statements > 1 || statement::FirstKeyword(prepared.text, dialect) == "CALL";
    // No driver counts the markers of a whole batch right, and MariaDB binds
    // them across its parts: a value could land in the wrong statement.
    if (!prepared.boundValues.empty() && prepared.statements > 1) {
        Add(FindingKind::kMarkersInBatch,
            Finding::MarkersInBatch{prepared.statements, batch.unsure});
        prepared.refused = true;
    }
    return prepared;
}

void SetUp::NameUnusedArguments(const Prepared& prepared, const std::vector<std::string>& parms) {
    for (const std::size_t index : prepared.unusedParms)
        Add(FindingKind::kUnusedArgument, Finding::UnusedArgument{index + 1, parms[index]});
}

void SetUp::AddDependsOnDatabase() {
    Add(FindingKind::kDependsOnDatabase, Finding::DataSource{Shown(sysfile::RecordId::kDatabase)});
}

std::optional<db::Verdict> SetUp::Compile(db::Connection& connection, const Prepared& prepared,
                                          statement::Dialect dialect, long timeoutSeconds) {
    // A placeholder or marker that stays is no statement the run would send
    // with the values it takes: the database's answer would be about another.
    const std::vector<statement::Marker> unbound = statement::FindMarkers(
        prepared.text, dialect,
        Session(prepared.text, dialect).value_or(statement::QuotingsOf(dialect).front()));
    if (!unbound.empty()) {
        Add(FindingKind::kParmWithoutValue, Finding::ParmWithoutValue{prepared.text.substr(
                                                unbound.front().at, statement::kMarkerSize)});
        return std::nullopt;
    }
    if (const auto at = statement::FindPlaceholder(prepared.text)) {
        Add(FindingKind::kParmWithoutValue,
            Finding::ParmWithoutValue{prepared.text.substr(*at, statement::kPlaceholderSize)});
        return std::nullopt;
    }
    // The driver cuts a text at each ';' in code when it prepares it, where
    // the server takes a body or a rule's parentheses whole: a refusal of
    // the first piece would be the driver's, not the database's.
    // prepared.statements is the server's count.
    if (statement::CountStatementsAnyQuoting(prepared.text, dialect) > prepared.statements) {
        Add(FindingKind::kSplitByDriver, Finding::MarkersInBatch{prepared.statements});
        return std::nullopt;
    }
    db::Verdict verdict = connection.Compile(
        prepared.text, prepared.boundValues.size(),
        TextFactsOf(prepared.text, prepared.statements, dialect), timeoutSeconds);
    Add(FindingKind::kVerdict, Finding::Verdict{verdict, prepared.boundValues.size()});
    return verdict;
}

db::TextFacts TextFactsOf(std::string_view text, std::size_t statements,
                          statement::Dialect dialect) {
    db::TextFacts facts;
    switch (dialect) {
        case statement::Dialect::kPostgres:
            facts.database = db::Database::kPostgres;
            break;
        case statement::Dialect::kMysql:
            facts.database = db::Database::kMysql;
            break;
        case statement::Dialect::kSqlite:
            facts.database = db::Database::kSqlite;
            break;
        case statement::Dialect::kStandard:
            break;
    }
    facts.statements = statements;
    facts.definition = statement::IsDefinition(text, dialect);
    facts.explain = statement::FirstKeyword(text, dialect) == "EXPLAIN";
    return facts;
}

}  // namespace app
