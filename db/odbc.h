// Database access through the ODBC 3 driver manager: one connection, one
// statement, and what the driver said about them. What that means for the
// caller is decided by the run sequence, not here.
#pragma once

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
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

}  // namespace db
