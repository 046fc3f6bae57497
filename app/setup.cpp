#include "app/setup.h"

#include <utility>

#include "app/mask.h"
#include "app/messages.h"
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
            return true;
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
    // A longer name is dropped, not cut, whatever else is wrong: a cut data
    // source name could name another data source.
    std::vector<bool> tooLong;
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        platform::SecretString& value = values_.Value(rule.id);
        tooLong.push_back(rule.longestValue != 0 && value.Size() > rule.longestValue);
        if (tooLong.back()) value.Clear();
    }
    if (sysfile::StartsWithUtf16Mark(*text)) {
        // No record reads as written: this one line says all.
        Add(FindingKind::kSystemFileUtf16, systemFile_);
        return ValuesRead::kUnfit;
    }
    Add(FindingKind::kSystemFileRead, systemFile_);
    if (!JudgeFit()) return ValuesRead::kUnfit;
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

db::Result SetUp::Connect(db::Connection& connection, long timeoutSeconds) {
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
    const db::Result connected = connection.Connect(values_.database.CStr(), values_.login.CStr(),
                                                    values_.password.CStr(), timeoutSeconds);
    Finding& finding = Add(connected.outcome != db::Outcome::kError ? FindingKind::kConnected
                                                                    : FindingKind::kConnectFailed);
    finding.record = sysfile::RecordId::kDatabase;
    finding.value = ShownValue(values_, sysfile::RecordId::kDatabase);
    if (connected.outcome == db::Outcome::kError) finding.diagnostic = connected.diagnostic;
    values_.password.Clear();
    return connected;
}

statement::StatementRead SetUp::ReadStatement(const std::string& section) {
    statement::StatementRead read = statement::ReadStatement(section, values_.dbSys.View());
    // A statement read but refused: the run says it after the statement's trace.
    const FindingKind kind = !read.text ? FindingKind::kNoStatement
                             : read.problem != statement::StatementProblem::kNone
                                 ? FindingKind::kStatementRefused
                                 : FindingKind::kStatementRead;
    Finding& finding = Add(kind, read.path);
    finding.section = section;
    finding.value = ShownValue(values_, sysfile::RecordId::kDbSystem);
    finding.statement = read;
    return read;
}

}  // namespace app
