// The set-up of a run, shared by zandorex and zandorex-check: the key, the
// system file and its four lookups, the connection, the statement. Each step
// records what it found as facts; app/messages words them, the run prints
// the causes and goes on to execute, the check prints every finding and
// stops before the statement.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/odbc.h"
#include "statement/lexer.h"
#include "statement/statement.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace app {

class Guard;

enum class FindingKind {
    kKeyRead,
    kKeyRefused,  // keyFile says why
    kSystemFileRead,
    kSystemFileUnreadable,  // error: the system's reason (errno), 0: not a regular file
    kSystemFileUtf16,
    kRecordRead,  // value: as it may be shown
    kNoRecord,
    kValueTooLong,           // longer than the record's longest value: dropped
    kValueEmpty,             // a required value that is empty
    kKeyDoesNotFit,          // the value cannot have been sealed with this key
    kLowerCaseHex,           // the value text is lower-case hex, which no seal writes
    kKeyDoesNotFitFile,      // some value does not fit: value lists their lines
    kDataSourceNameTooLong,  // value: the name; not tried
    kConnected,
    kConnectFailed,      // diagnostic when the driver gave one; tries over spent
    kStatementRead,      // statement holds the text, judged and found whole
    kSwallowingComment,  // line: the line whose comment runs over the later ones
    kOpenPiece,          // openPiece: what the text leaves open
    kMarkersInBatch,     // line: the statements of a text with markers
    kParmWithoutValue,   // value: a $parm placeholder the call gave no value for
    kVerdict,            // verdict: the database's, with --connect; line: the values bound
    kStatementRefused,   // read, but a line cut or left out (statement says which)
    kNoStatement,        // statement says why; value: DB_SYSTEM as it may be shown
};

// One fact of the set-up, with what its line needs.
struct Finding {
    FindingKind kind = FindingKind::kKeyRead;
    std::string file;  // the key file, system file or statement file it is about
    sysfile::RecordId record = sysfile::RecordId::kDatabase;  // the lookup, for the record kinds
    std::size_t line = 0;                                     // in the system file, from 1
    std::string key;    // the answering record's key as written
    std::string value;  // the value or text as it may be shown (never the password)
    int error = 0;
    std::shared_ptr<const sysfile::KeyFile> keyFile;  // kKeyRefused; holds no key
    std::optional<db::Diagnostic> diagnostic;         // kConnectFailed
    statement::StatementRead statement;               // kNoStatement, kStatementRead
    std::string section;                              // the statement kinds
    std::optional<statement::OpenPiece> openPiece;    // kOpenPiece
    std::optional<db::Verdict> verdict;               // kVerdict
    std::size_t tries = 1;                            // kConnectFailed
    std::chrono::milliseconds spent{0};               // kConnectFailed: over all tries

    bool Passed() const;
};

enum class ValuesRead {
    kRead,
    // Read, but not to be trusted: a UTF-16 file, or a value that the key
    // cannot have sealed; all four are sealed with one key, so none is used
    // by the check. A run goes on with them, as it always has.
    kUnfit,
    kNoSystemFile,  // the values stay empty: a run goes on, as with a file that holds none
    kKeyRefused,    // nothing can be decrypted
};

class SetUp {
public:
    explicit SetUp(std::string systemFile) : systemFile_(std::move(systemFile)) {}

    // The key, the system file and the four lookups into Values().
    ValuesRead ReadValues();
    sysfile::ConnectionValues& Values() { return values_; }

    // Connects with the values; the password is cleared either way. A
    // refusal that says the server is busy or not there yet is tried again
    // for up to waitSeconds, never past the guard's deadline or a stop;
    // retried hears of each such try, with the pause after it.
    using RetryHeard = std::function<void(std::size_t tries, const db::Result& refused,
                                          std::chrono::milliseconds pause)>;
    db::Result Connect(db::Connection& connection, const Guard& guard, long waitSeconds,
                       const RetryHeard& retried = {});

    // The statement of the section for the looked-up DB_SYSTEM; its text is
    // none when there is no statement.
    statement::StatementRead ReadStatement(const std::string& section);

    // Whether the text as read may run, as the dialect reads it: no line cut
    // or left out, no line comment running over a later line under any
    // quoting the server may use, no piece left open.
    bool JudgeStatement(const statement::StatementRead& read, const std::string& section,
                        statement::Dialect dialect);

    // The statement as it goes to the database: the parms put in ($parm as
    // text, :parm markers in code as '?'), with the values for the markers
    // (views into parms) and its statement count as any quoting reads it.
    struct Prepared {
        std::string text;
        std::vector<std::size_t> markerParms;  // the parm of each '?', in order
        std::vector<std::string_view> boundValues;
        std::size_t statements = 0;
        bool refused = false;  // markers in a batch: a finding says so
    };
    Prepared PutInParms(std::string text, const std::vector<std::string>& parms,
                        statement::Dialect dialect);

    // The database's verdict on the prepared statement, nothing run; none
    // when a $parm placeholder or a :parm marker has no value (a finding says which).
    std::optional<db::Verdict> Compile(db::Connection& connection, const Prepared& prepared,
                                       statement::Dialect dialect, long timeoutSeconds);

    // Everything found so far, in order; TakeNew gives what came since its
    // last call.
    const std::vector<Finding>& Findings() const { return findings_; }
    std::vector<Finding> TakeNew();

private:
    Finding& Add(FindingKind kind, std::string file = {});
    Finding& AddRecord(FindingKind kind, sysfile::RecordId id);
    // False, with its findings, when some value cannot be what its record holds.
    bool JudgeFit();
    void Lookup(const sysfile::RecordRule& rule, bool tooLong);

    std::string systemFile_;
    sysfile::ConnectionValues values_;
    std::vector<Finding> findings_;
    std::size_t taken_ = 0;
};

}  // namespace app
