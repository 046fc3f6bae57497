// The set-up of a run, shared by zandorex and zandorex-check: the key, the
// system file and its four lookups, the connection, the statement. Each step
// records what it found as facts; app/finding_lines words them, the run prints
// the causes and goes on to execute, the check prints every finding and
// stops before the statement.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/status.h"
#include "db/odbc.h"
#include "platform/file.h"
#include "statement/integrity.h"
#include "statement/lexer.h"
#include "statement/statement.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace app {

class Guard;

enum class FindingKind {
    kKeyRead,                // File
    kKeyRefused,             // KeyRefusal
    kSystemFileRead,         // File
    kSystemFileOpen,         // OpenToWriters: others may write it, so it is not read
    kSystemFileUnreadable,   // Unreadable
    kSystemFileUtf16,        // File
    kNoRecords,              // File: none of the four records, so perhaps the wrong file
    kRecordRead,             // RecordRead
    kRecordsShadowed,        // Shadowed: later records the lookup never reaches; a warning
    kNoRecord,               // Record
    kValueTooLong,           // Record: longer than the record's longest value, dropped
    kValueEmpty,             // Record: a required value that is empty
    kKeyDoesNotFit,          // Record: the value cannot have been sealed with this key
    kLowerCaseHex,           // Record: the value text is lower-case hex, which no seal writes
    kKeyDoesNotFitFile,      // UnfitLines: some value does not fit
    kDataSourceNameTooLong,  // DataSource: not tried
    kConnected,              // DataSource
    kConnectFailed,          // ConnectFailure
    kDriverNotInstalled,     // ConnectFailure: the data source's Driver names no installed driver
    kStatementRead,          // StatementText: judged and found whole
    kQuotedLine,             // QuotedLine
    kSwallowingComment,      // SwallowingComment
    kCommentInBody,          // SwallowingComment: its line's comment runs over the body's rest
    kOpenPiece,              // OpenPiece
    kOpenTransaction,        // OpenTransaction
    kMarkersInBatch,         // MarkersInBatch
    kParmWithoutValue,       // ParmWithoutValue
    kUnusedArgument,         // UnusedArgument: a warning, it passes
    kDependsOnDatabase,      // DataSource: the verdicts of the databases it may be differ
    kSplitByDriver,          // MarkersInBatch: one statement to the server, cut by the driver
    kVerdict,                // Verdict: the database's, with --connect
    kStatementRefused,       // NoStatement: read, but a line cut or left out
    kStatementFileOpen,      // OpenToWriters: others may write it, so nothing of it runs
    kNoStatement,            // NoStatement
};

// One fact of the set-up: its kind, and what the kind's line needs (the
// detail named beside each kind above).
struct Finding {
    // The key file or system file it is about.
    struct File {
        std::string path;
    };
    // A file that someone besides its owner and owning group may write.
    struct OpenToWriters {
        std::string path;
        platform::ForeignWriter writer;
    };
    struct KeyRefusal {
        std::shared_ptr<const sysfile::KeyFile> keyFile;  // says why; holds no key
    };
    struct Unreadable {
        std::string path;
        int error = 0;  // the system's reason (errno), 0: not a regular file
    };
    // A lookup and the record that answered it (line 0: none did).
    struct Record {
        std::string file;
        sysfile::RecordId id = sysfile::RecordId::kDatabase;
        std::size_t line = 0;  // in the system file, from 1
        std::string key;       // the answering record's key as written
    };
    struct RecordRead {
        Record record;
        std::string shown;  // the value as it may be shown (never the password)
    };
    // The record a lookup takes (record) and the later ones it passes over.
    struct Shadowed {
        Record record;
        std::vector<std::size_t> lines;  // their lines A, in file order
    };
    struct UnfitLines {
        std::string file;
        std::vector<std::size_t> lines;  // of the values the key does not fit
    };
    struct DataSource {
        std::string shown;  // DATABASE as it may be shown
    };
    struct ConnectFailure {
        std::string shown;
        std::optional<db::Diagnostic> diagnostic;  // when the driver gave one
        std::size_t tries = 1;                     // under ZANDOREX_CONNECT_WAIT
        std::chrono::milliseconds spent{0};        // over all tries
        std::string driver;                        // kDriverNotInstalled: Driver= as written
    };
    // Why there is no statement to run; read holds no text.
    struct NoStatement {
        statement::StatementRead read;
        std::string section;
        std::string dbSys;  // DB_SYSTEM as it may be shown
    };
    struct StatementText {
        std::string path;
        std::string section;
        std::string text;
    };
    struct SwallowingComment {
        std::string section;
        std::size_t line = 0;  // whose comment runs over the later ones
    };
    struct OpenPiece {
        std::string section;
        statement::OpenPiece piece;  // what the text leaves open
    };
    // A line whose value the reader took out of single quotes.
    struct QuotedLine {
        std::string section;
        std::string key;
    };
    struct OpenTransaction {
        std::string section;
        std::size_t line = 0;  // of the statement that opens the one left open
    };
    struct MarkersInBatch {
        std::size_t statements = 0;
        statement::Unsure unsure = statement::Unsure::kNone;  // what may make the count high
    };
    struct ParmWithoutValue {
        std::string placeholder;  // a $parm or :parm the call gave no value for
    };
    struct UnusedArgument {
        std::size_t number = 0;  // from 1, as $parm and :parm count
        std::string value;
    };
    struct Verdict {
        db::Verdict verdict;
        std::size_t bound = 0;  // the values bound
    };
    using Detail =
        std::variant<File, OpenToWriters, KeyRefusal, Unreadable, Record, RecordRead, Shadowed,
                     UnfitLines, DataSource, ConnectFailure, NoStatement, StatementText, QuotedLine,
                     SwallowingComment, OpenPiece, OpenTransaction, MarkersInBatch,
                     ParmWithoutValue, UnusedArgument, Verdict>;

    FindingKind kind = FindingKind::kKeyRead;
    Detail detail;

    // The detail of this kind.
    template <typename T>
    const T& Get() const {
        return std::get<T>(detail);
    }
    bool Passed() const;
};

enum class ValuesRead {
    kRead,
    // Read, but not to be trusted: a UTF-16 file, or a value that the key
    // cannot have sealed; all four are sealed with one key, so none is used
    // by the check. A run goes on with them, as it always has.
    kUnfit,
    kNoSystemFile,  // the values stay empty: a run goes on, as with a file that holds none
    // None of the four records: nothing to connect to, and no use asking the
    // driver manager about a data source ''.
    kNoRecords,
    kKeyRefused,      // nothing can be decrypted
    kSystemFileOpen,  // others may write it: none of its values is used
};

class SetUp {
public:
    explicit SetUp(std::string systemFile) : systemFile_(std::move(systemFile)) {}

    // The key, the system file and the four lookups into Values().
    // nameShadowed (zandorex-check): a warning for each lookup that passes
    // over later records that would answer it too.
    ValuesRead ReadValues(bool nameShadowed = false);
    sysfile::ConnectionValues& Values() { return values_; }

    // Connects with the values; the password is cleared either way, unless
    // it is kept for a connect again (then ForgetPassword clears it). A
    // refusal that says the server is busy or not there yet is tried again
    // for up to waitSeconds, never past the guard's deadline or a stop;
    // retried hears of each such try, with the pause after it.
    using RetryHeard = std::function<void(std::size_t tries, const db::Result& refused,
                                          std::chrono::milliseconds pause)>;
    enum class Password { kClear, kKeep };
    db::Result Connect(db::Connection& connection, const Guard& guard, long waitSeconds,
                       const RetryHeard& retried = {}, Password after = Password::kClear);
    void ForgetPassword() { values_.password.Clear(); }

    // The dialect of the database connected. How its session reads quotes
    // is asked of it once, when a text first holds what the session's
    // settings read one way or another: every later step reads it so.
    statement::Dialect ReadSession(db::Connection& connection);

    // The statement of the section for the looked-up DB_SYSTEM; its text is
    // none when there is no statement.
    statement::StatementRead ReadStatement(const std::string& section);

    // Whether the text as read may run, as the dialect reads it: no line cut,
    // left out or taken out of its quotes, no line comment running over a
    // later line or the rest of a body, no piece left open, no transaction
    // left open. Judged under the session's quoting when ReadSession learnt
    // it and the text does not change it, else under every quoting the
    // server may use (a piece left open: under the session's or the default).
    bool JudgeStatement(const statement::StatementRead& read, const std::string& section,
                        statement::Dialect dialect);

    // The statement as it goes to the database: the parms put in ($parm as
    // text, :parm markers in code as '?'), with the values for the markers
    // (views into parms) and its statements as the server counts them,
    // under the readings JudgeStatement uses (the highest count).
    struct Prepared {
        std::string text;
        std::vector<std::size_t> markerParms;  // the parm of each '?', in order
        std::vector<std::string_view> boundValues;
        std::size_t statements = 0;
        std::vector<std::size_t> unusedParms;  // given, but put in nowhere
        std::vector<StatementKind> kinds;      // of each statement, in order
        bool severalResults = false;           // several statements, or a CALL
        bool refused = false;                  // markers in a batch: a finding says so
    };
    Prepared PutInParms(std::string text, const std::vector<std::string>& parms,
                        statement::Dialect dialect);

    // zandorex-check: a warning for each argument the statement never uses.
    void NameUnusedArguments(const Prepared& prepared, const std::vector<std::string>& parms);

    // zandorex-check without a connection: that the verdict would differ on
    // another database than the one it was judged for.
    void AddDependsOnDatabase();

    // The database's verdict on the prepared statement, nothing run; none
    // when a $parm placeholder or a :parm marker has no value (a finding says
    // which), or when the driver would cut the one statement it is at a ';'.
    std::optional<db::Verdict> Compile(db::Connection& connection, const Prepared& prepared,
                                       statement::Dialect dialect, long timeoutSeconds);

    // Everything found so far, in order; TakeNew gives what came since its
    // last call.
    const std::vector<Finding>& Findings() const { return findings_; }
    std::vector<Finding> TakeNew();

private:
    void Add(FindingKind kind, Finding::Detail detail);
    Finding::Record RecordOf(sysfile::RecordId id) const;
    // False, with its findings, when some value cannot be what its record holds.
    bool JudgeFit();
    void Lookup(const sysfile::RecordRule& rule, bool tooLong);

    // A value as lines show it: judged while the password is at hand, since
    // the connect clears it.
    std::string Shown(sysfile::RecordId id) const;

    std::string systemFile_;
    sysfile::ConnectionValues values_;
    std::array<bool, sysfile::kRecordRules.size()> isPassword_{};
    std::vector<Finding> findings_;
    std::size_t taken_ = 0;
    // The session's quoting for text: asked of the connection when it
    // matters to text and was not asked yet; the default where nothing of
    // text can read otherwise.
    std::optional<statement::Quoting> Session(std::string_view text, statement::Dialect dialect);

    db::Connection* connection_ = nullptr;  // ReadSession's, to ask the session
    bool sessionAsked_ = false;
    std::optional<statement::Quoting> session_;  // none: not asked, or no answer
};

// What db::Connection::Compile is told of a text of statements statements:
// its database's family and its kind, as the dialect reads them.
db::TextFacts TextFactsOf(std::string_view text, std::size_t statements,
                          statement::Dialect dialect);

}  // namespace app
