#include "app/setup.h"

#include <utility>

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
    // Read on as before: the outcome stays; the cause comes first.
    Add(sysfile::StartsWithUtf16Mark(*text) ? FindingKind::kSystemFileUtf16
                                            : FindingKind::kSystemFileRead,
        systemFile_);
    values_ = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key->key.View()));
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) Lookup(rule);
    return ValuesRead::kRead;
}

// Which record answered, and its value as it may be shown.
void SetUp::Lookup(const sysfile::RecordRule& rule) {
    platform::SecretString& value = values_.Value(rule.id);
    const sysfile::RecordSource& source = values_.Source(rule.id);
    const auto add = [&](FindingKind kind) -> Finding& {
        Finding& finding = Add(kind, systemFile_);
        finding.record = rule.id;
        finding.line = source.line;
        finding.key = source.key;
        return finding;
    };
    if (source.line == 0) {
        add(FindingKind::kNoRecord);
        return;
    }
    // Judged by its own rule, not the record's: a catch-all record answers
    // DATABASE too, and must then hold a name.
    if (!sysfile::FitsRecord(rule.id, value.View())) {
        add(FindingKind::kKeyDoesNotFit);
        return;
    }
    if (rule.longestValue != 0 && value.Size() > rule.longestValue) {
        add(FindingKind::kValueTooLong);
        value.Clear();
        return;
    }
    if (rule.required && value.Empty()) {
        add(FindingKind::kValueEmpty);
        return;
    }
    add(FindingKind::kRecordRead).value = ShownValue(values_, rule.id);
}

db::Result SetUp::Connect(db::Connection& connection, long timeoutSeconds) {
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
    Finding& finding =
        Add(read.text ? FindingKind::kStatementRead : FindingKind::kNoStatement, read.path);
    finding.section = section;
    finding.value = ShownValue(values_, sysfile::RecordId::kDbSystem);
    finding.statement = read;
    return read;
}

}  // namespace app
