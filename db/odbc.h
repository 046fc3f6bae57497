// Database access through the ODBC 3 driver manager: one connection, one
// statement, and what the driver said about them. What that means for the
// caller is decided by the run sequence, not here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Diagnostic record 1 of a handle.
struct Diagnostic {
    std::string sqlstate;
    std::string message;
    std::int32_t nativeError = 0;
};

enum class Outcome {
    kSuccess,  // SQL_SUCCESS or SQL_SUCCESS_WITH_INFO
    kNoData,   // SQL_NO_DATA: the statement matched no row
    kError,    // SQL_ERROR, or a handle that could not be had
    kOther,    // any other return code, in returnCode
};

struct Result {
    Outcome outcome = Outcome::kSuccess;
    int returnCode = 0;                    // the ODBC return code, sign-extended
    std::optional<Diagnostic> diagnostic;  // after SQL_ERROR, when the driver had a record
    // The results of a batch that came back before the one reported here
    // (a failure or an unusual code); 0 for a single statement.
    std::size_t earlierResults = 0;
    // The text went to the database for execution (SQLExecDirect or
    // SQLExecute was called); a failure before that applied nothing.
    bool sent = false;
    // The markers the driver found in the prepared text, where they were not
    // as many as the values to bind; then nothing was executed.
    std::optional<std::size_t> driverMarkers = std::nullopt;
    // The rows the results touched, as SQLRowCount gave them; -1 unknown.
    long long rowCount = -1;
    // Each result that succeeded, in order, as the driver gave it.
    struct Rows {
        bool noData = false;   // SQL_NO_DATA: the statement matched no row
        long long count = -1;  // SQLRowCount; -1 unknown
    };
    std::vector<Rows> results = {};
};

// The driver answered SQL_STILL_EXECUTING, which no call of ours asks for
// (none is asynchronous): the statement may or may not have run.
bool SaidStillExecuting(const Result& result);

// ODBC's longest data source name (SQL_MAX_DSN_LENGTH).
inline constexpr std::size_t kMaxDataSourceNameChars = 32;

// What the database said of a statement it compiled without running it.
enum class VerdictKind {
    kCheckedOk,     // compiled whole, nothing found
    kRefused,       // the database or its driver refused it
    kNotCheckable,  // the database checks it, or its rest, only when it runs
};

// Why a statement was not checkable.
enum class Unchecked {
    kNothing,     // kCheckedOk and kRefused
    kDefinition,  // not a query or data change: the server analyses it only when it runs
    kBatch,       // more than one statement: a batch is compiled only as it runs
    kDatabase,    // a database whose compile step is not known here
};

struct Verdict {
    VerdictKind kind = VerdictKind::kNotCheckable;
    Unchecked unchecked = Unchecked::kNothing;
    // kRefused: the record of the refusal, when the driver gave one.
    std::optional<Diagnostic> diagnostic;
    // kRefused: the markers the driver found, where they were not as many
    // as the caller binds (Execute refuses the same text so).
    std::optional<std::size_t> driverMarkers = std::nullopt;
};

// The families of databases whose way of compiling Compile knows.
enum class Database { kOther, kPostgres, kMysql, kSqlite };

// What Compile is told of a text, read the way its database reads it: no
// driver says which kind a text is.
struct TextFacts {
    Database database = Database::kOther;  // the family of DbmsName()
    std::size_t statements = 1;            // how many statements the text holds
    // Not a query or data change: PostgreSQL and MariaDB analyse it only
    // when it runs.
    bool definition = false;
    bool explain = false;  // an EXPLAIN already, which SQLite compiles as it stands
};

// The largest timeout, in seconds, that every driver can take: psqlODBC
// sends the query timeout as milliseconds in a 32-bit integer.
inline constexpr long kMaxDriverTimeoutSeconds = 2147483;

// A data source as the driver manager lists it (SQLDataSources): the
// driver it names, and whether a driver of that name is installed
// (SQLDrivers, names in any case). None when no data source of that name is
// listed, for the user or the system.
struct ListedDataSource {
    std::string driver;  // empty: the data source names none
    bool driverInstalled = false;
};
std::optional<ListedDataSource> FindListedDataSource(std::string_view name);

// PostgreSQL's transaction as another session of the server can ask about
// it: taken in the transaction before the statement is sent.
struct TransactionMark {
    std::string id;           // pg_current_xact_id() (13 and later) or txid_current()
    std::string backend;      // pg_backend_pid()
    std::string serverStart;  // pg_postmaster_start_time() as seconds: the same server, unrestarted
    bool xid8 = true;         // asked by pg_xact_status (13 and later), else txid_status
};

// A statement run in a transaction of its own that is committed explicitly.
struct CommittedRun {
    // The statement's result; where it succeeded and the COMMIT failed, the
    // COMMIT's (a deferred constraint's error, or a connection lost).
    Result result;
    // Taken before the statement; none when the server cannot be asked
    // (before PostgreSQL 10), and then the run is as Execute's.
    std::optional<TransactionMark> mark;
    // The statement's own result once its COMMIT was sent: only that COMMIT
    // can commit the transaction, so a committed one ends as this.
    std::optional<Result> committing;
};

// What the server says of a marked transaction of an earlier session.
enum class Settled {
    kCommitted,
    kAborted,
    kOtherServer,   // a server restarted or failed over since: the id may name another transaction
    kEndRefused,    // the old session could not be ended (another role's, a superuser's)
    kAskRefused,    // the status query failed (a standby, an id too old)
    kStillRunning,  // in progress until the time given
};

struct Resolution {
    Settled settled = Settled::kStillRunning;
    std::optional<Diagnostic> diagnostic;  // kEndRefused, kAskRefused: the refusal's record
};

// The handles are freed, and a connection ended, when the object goes.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // kError when the driver manager or the driver refused; every other
    // code of SQLConnect counts as connected. A second call ends the first
    // connection.
    // The texts are passed to the driver as they are, terminated.
    // timeoutSeconds: the login timeout, for the drivers that have one; 0: none.
    // Timeouts beyond kMaxDriverTimeoutSeconds are handed over as that.
    Result Connect(const char* dataSourceName, const char* login, const char* password,
                   long timeoutSeconds = 0);

    // The database's product name as the driver gives it (SQL_DBMS_NAME);
    // empty when it gives none.
    std::string DbmsName() const;
    // Its version (SQL_DBMS_VER); empty when it gives none.
    std::string DbmsVersion() const;

    // Runs the text on a fresh statement handle and walks every result of a
    // batch: the outcome is that of the first failure; else no data when
    // every statement matched no row (after the first, a row count of 0 says
    // so), else success. Without values the text runs directly. With values
    // it is prepared first, and executed only when the driver finds as many
    // markers in it as there are values (else kError with driverMarkers);
    // each value is bound, in order, to one '?' as a text input parameter.
    // The values must outlive the call. The handle lives until the next
    // Execute or the end of the connection. timeoutSeconds: the query
    // timeout, for the drivers that have one; 0: none. severalResults: the
    // text may give more than one result (several statements, a CALL); only
    // then are the results after the first asked for, which MariaDB's driver
    // cannot answer after some single statements (it crashes).
    Result Execute(const std::string& statement, std::span<const std::string_view> boundValues = {},
                   long timeoutSeconds = 0, bool severalResults = true);

    // The first column of the first row of a query, as text; none when it
    // fails or gives no row. For what the session says of itself.
    std::optional<std::string> QueryValue(const std::string& query);

    // PostgreSQL only: the statement, as Execute runs it, in a transaction
    // of its own (autocommit off, the mark taken first; client_connection_
    // check_interval set where the server has it, so that a statement whose
    // client vanished is dropped), committed by a COMMIT whose own answer is
    // read: SQLEndTran can report success on a connection already lost.
    // Nothing of a statement that failed is committed. A failure of the
    // mark is the run's, with nothing of the statement sent.
    CommittedRun ExecuteAndCommit(const std::string& statement,
                                  std::span<const std::string_view> boundValues = {},
                                  long timeoutSeconds = 0);

    // PostgreSQL only, on a new connection to the server of mark: ends the
    // marked transaction's session (a session that never learnt of its
    // client's going keeps it in progress for hours) and asks the
    // transaction's status until it is settled, or until the time is up.
    Resolution Resolve(const TransactionMark& mark, std::chrono::steady_clock::time_point until,
                       long timeoutSeconds = 0);

    // Has the database compile the statement, as Execute would send it,
    // without executing it: nothing is run, not even in a transaction that
    // is rolled back (MariaDB commits DDL even then, sequences move on, row
    // locks are held). markers: the values Execute would bind; with any,
    // the driver's count of '?' is compared as Execute does, and no value
    // is bound or sent.
    //
    // How each database (facts.database) is asked, as measured:
    // - PostgreSQL: psqlODBC sends nothing at SQLPrepare; SQLNumResultCols
    //   has the server parse and analyse the text (syntax, tables, columns,
    //   constants' types) without executing it. Only the first statement
    //   of a batch is parsed.
    // - MariaDB, MySQL: the connector prepares on the server only texts with
    //   markers and queries, so the text is prepared by SQL (PREPARE ... FROM
    //   a session variable that holds it, then DEALLOCATE): syntax, tables
    //   and columns of a data change are checked; DDL only for its syntax.
    //   A batch goes to SQLPrepare alone, which the server refuses unless the
    //   data source allows several statements, as the execution would.
    // - SQLite: sqlite3odbc compiles only queries at SQLPrepare, so
    //   "EXPLAIN <statement>" is prepared: SQLite compiles it whole, DDL
    //   included. A batch goes to SQLPrepare alone (the driver refuses
    //   several statements unless the first is DDL, as it does when run).
    // - any other: SQLPrepare alone; a refusal is reported, a pass is not
    //   checkable.
    //
    // A definition (kDefinition on PostgreSQL and MariaDB) refused at
    // compiling is reported (syntax errors are found); a pass is not
    // checkable. timeoutSeconds as for Execute; Cancel stops a compile that
    // waits.
    Verdict Compile(const std::string& statement, std::size_t markers, const TextFacts& facts,
                    long timeoutSeconds = 0);

    // Asks the driver to stop the statement that Execute is running; does
    // nothing between driver calls. Called from another thread while Execute
    // runs; never while the connection ends.
    void Cancel();

private:
    std::string InfoText(unsigned short infoType) const;

    struct Handles;
    std::unique_ptr<Handles> handles_;
};

}  // namespace db
