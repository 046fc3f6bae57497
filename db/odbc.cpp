#include "db/odbc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/odbc_headers.h"

namespace db {
namespace {

// The codes that give a handle (or a record) worth using.
bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// One ODBC handle, freed when it goes.
class Handle {
public:
    explicit Handle(SQLSMALLINT type) : type_(type) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // On failure the output is not a handle to free, whatever the driver
    // left in it.
    bool Allocate(SQLHANDLE parent) {
        Reset();
        if (Succeeded(SQLAllocHandle(type_, parent, &handle_))) return true;
        handle_ = SQL_NULL_HANDLE;
        return false;
    }
    void Reset() {
        // psqlODBC frees what a failed prepared execution left only on a close.
        if (handle_ != SQL_NULL_HANDLE && type_ == SQL_HANDLE_STMT) SQLFreeStmt(handle_, SQL_CLOSE);
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE Get() const { return handle_; }

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// ODBC text arguments are unsigned and not const; the texts are passed as
// they are and not changed.
SQLCHAR* Text(const char* s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s));
}

std::optional<Diagnostic> FetchDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, 1000> message{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state.data(), &native, message.data(),
                                       static_cast<SQLSMALLINT>(message.size()), &length);
    if (!Succeeded(rc)) return std::nullopt;
    return Diagnostic{reinterpret_cast<const char*>(state.data()),
                      reinterpret_cast<const char*>(message.data()), native};
}

Result Refused(std::optional<Diagnostic> diagnostic = std::nullopt) {
    return {Outcome::kError, SQL_ERROR, std::move(diagnostic)};
}

// Binds each value to its '?' as text (SQL_C_CHAR as SQL_VARCHAR, its whole
// length), so that the database gets it as data and converts it to the
// column's type itself. lengths holds the indicators, which the driver reads
// at execution. kSuccess when every value is bound, else the refusal.
Result BindValues(SQLHSTMT stmt, std::span<const std::string_view> values,
                  std::vector<SQLLEN>& lengths) {
    // Parameter numbers are 16 bits wide; more would wrap onto others.
    if (values.size() > std::numeric_limits<SQLUSMALLINT>::max()) return Refused();
    lengths.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i];
        lengths[i] = static_cast<SQLLEN>(value.size());
        // Input parameters are only read; a column size of 0 would be
        // refused for the empty text.
        const SQLRETURN rc =
            SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                             SQL_VARCHAR, static_cast<SQLULEN>(value.empty() ? 1 : value.size()), 0,
                             const_cast<char*>(value.data()), lengths[i], &lengths[i]);
        if (!Succeeded(rc)) return Refused(FetchDiagnostic(SQL_HANDLE_STMT, stmt));
    }
    return {Outcome::kSuccess, SQL_SUCCESS, std::nullopt};
}

// A timeout as an attribute value, passed in the pointer as ODBC has it;
// the driver's own timer only backs up the caller's deadline, so a shorter
// one than asked is never handed over.
SQLPOINTER Timeout(long seconds) {
    return reinterpret_cast<SQLPOINTER>(
        static_cast<SQLULEN>(std::min(seconds, kMaxDriverTimeoutSeconds)));
}

// A driver without SQLMoreResults runs no batches: its one result is all.
bool LacksFunction(SQLHSTMT stmt) {
    const std::optional<Diagnostic> d = FetchDiagnostic(SQL_HANDLE_STMT, stmt);
    return d && d->sqlstate == "IM001";
}

// The markers the driver found in the prepared text; none when it could
// not count them.
std::optional<std::size_t> DriverMarkers(SQLHSTMT stmt) {
    SQLSMALLINT found = 0;
    if (!Succeeded(SQLNumParams(stmt, &found))) return std::nullopt;
    return static_cast<std::size_t>(std::max<SQLSMALLINT>(found, 0));
}

// The statement handle of a connection as Execute and Compile use it: each
// step on a fresh one, so that nothing of the step before is left on it,
// and the driver calls that may wait open to Cancel.
class Statement {
public:
    Statement(Handle& stmt, SQLHDBC dbc, std::atomic<SQLHSTMT>& running, long timeoutSeconds)
        : stmt_(stmt), dbc_(dbc), running_(running), timeoutSeconds_(timeoutSeconds) {}

    // PostgreSQL honours the timeout; MariaDB refuses it (01S02) and SQLite
    // ignores it, which leaves the deadline to the caller's guard.
    bool Fresh() {
        if (!stmt_.Allocate(dbc_)) return false;
        if (timeoutSeconds_ > 0)
            SQLSetStmtAttr(stmt_.Get(), SQL_ATTR_QUERY_TIMEOUT, Timeout(timeoutSeconds_), 0);
        return true;
    }
    SQLHSTMT Get() const { return stmt_.Get(); }
    std::optional<Diagnostic> Record() const { return FetchDiagnostic(SQL_HANDLE_STMT, Get()); }

    // One driver call on the statement, open to Cancel while it runs.
    template <typename Call>
    SQLRETURN Run(Call call) {
        running_.store(Get());
        const SQLRETURN rc = call();
        running_.store(SQL_NULL_HSTMT);
        return rc;
    }
    SQLRETURN Prepare(const std::string& text) {
        return Run([&] { return SQLPrepare(Get(), Text(text.c_str()), SQL_NTS); });
    }
    SQLRETURN ExecDirect(const char* text) {
        return Run([&] { return SQLExecDirect(Get(), Text(text), SQL_NTS); });
    }

private:
    Handle& stmt_;
    SQLHDBC dbc_;
    std::atomic<SQLHSTMT>& running_;
    long timeoutSeconds_;
};

// Prepares the text and binds the values to it, once the driver finds as
// many markers in it as there are values: kSuccess then, else the refusal.
Result PrepareWithValues(Statement& s, const std::string& text,
                         std::span<const std::string_view> values, std::vector<SQLLEN>& lengths) {
    // The driver counts the markers too, so that a '?' the text holds
    // besides ours is refused instead of shifting every value after it.
    // Some drivers send the text to the server here.
    const SQLRETURN prepare = s.Prepare(text);
    if (!Succeeded(prepare)) {
        return {prepare == SQL_ERROR ? Outcome::kError : Outcome::kOther, prepare,
                prepare == SQL_ERROR ? s.Record() : std::nullopt};
    }
    const std::optional<std::size_t> found = DriverMarkers(s.Get());
    if (!found) return Refused(s.Record());
    if (*found != values.size()) {
        Result refused = Refused();
        refused.driverMarkers = *found;
        return refused;
    }
    return BindValues(s.Get(), values, lengths);
}

// One result that succeeded, the first or a later one of a batch: its rows
// counted, and the outcome success unless it matched no row. After the
// first a statement that matched no row says so only by its row count.
void AddSucceeded(SQLHSTMT stmt, SQLRETURN rc, bool first, Result& result) {
    SQLLEN rows = -1;
    const bool counted = Succeeded(SQLRowCount(stmt, &rows)) && rows >= 0;
    const long long rowCount = counted ? std::max(result.rowCount, 0LL) + rows : result.rowCount;
    if ((first || !counted || rows != 0) && result.outcome != Outcome::kSuccess) {
        result.outcome = Outcome::kSuccess;
        result.returnCode = rc;
    }
    result.rowCount = rowCount;
    result.results.push_back({false, counted ? static_cast<long long>(rows) : -1});
}

// Walks every result of an execution that gave rc, to the first failure
// (the first only, unless several may come).
Result WalkResults(Statement& s, SQLRETURN rc, bool severalResults) {
    Result result{Outcome::kNoData, SQL_NO_DATA, std::nullopt, 0, true};
    for (std::size_t n = 0;; ++n) {
        switch (rc) {
            case SQL_SUCCESS:
            case SQL_SUCCESS_WITH_INFO:
                AddSucceeded(s.Get(), rc, n == 0, result);
                break;
            case SQL_NO_DATA:  // the first statement matched no row
                result.results.push_back({true, 0});
                break;
            case SQL_ERROR:
                return {Outcome::kError, rc, s.Record(), n, true};
            case SQL_NEED_DATA:
                // The statement waits for data we never send; the driver
                // manager frees its handle (and lets the connection go) only
                // once it is cancelled.
                SQLCancel(s.Get());
                return {Outcome::kOther, rc, std::nullopt, n, true};
            case SQL_STILL_EXECUTING:
                // No call of ours is asynchronous: a driver that says so is at
                // fault, and calling it again to collect the cancel, as the
                // asynchronous protocol would, could send the statement twice.
                SQLCancel(s.Get());
                return {Outcome::kOther, rc, std::nullopt, n, true};
            default:
                return {Outcome::kOther, rc, std::nullopt, n, true};
        }
        if (!severalResults) return result;
        // A driver may return the first result while the server still runs
        // the rest, so these calls are open to Cancel too.
        rc = s.Run([&] { return SQLMoreResults(s.Get()); });
        if (rc == SQL_NO_DATA || (rc == SQL_ERROR && LacksFunction(s.Get()))) return result;
    }
}

Verdict RefusedVerdict(std::optional<Diagnostic> diagnostic) {
    return {VerdictKind::kRefused, Unchecked::kNothing, std::move(diagnostic), std::nullopt};
}

Verdict NotCheckable(Unchecked why) {
    return {VerdictKind::kNotCheckable, why, std::nullopt, std::nullopt};
}

Verdict CheckedOk() {
    return {VerdictKind::kCheckedOk, Unchecked::kNothing, std::nullopt, std::nullopt};
}

// The text as Execute prepares it, its markers counted as there: kCheckedOk
// when it passes, else the refusal.
Verdict PrepareAsExecuteDoes(Statement& s, const std::string& text, std::size_t markers) {
    if (!s.Fresh()) return RefusedVerdict(std::nullopt);
    if (s.Prepare(text) == SQL_ERROR) return RefusedVerdict(s.Record());
    if (markers > 0) {
        const std::optional<std::size_t> found = DriverMarkers(s.Get());
        if (!found) return RefusedVerdict(s.Record());
        if (*found != markers) {
            Verdict refused = RefusedVerdict(std::nullopt);
            refused.driverMarkers = *found;
            return refused;
        }
    }
    return CheckedOk();
}

// PostgreSQL parses the first statement of the prepared text when asked for
// its columns, and executes nothing.
Verdict CompilePostgres(Statement& s, const TextFacts& facts) {
    SQLSMALLINT columns = 0;
    if (s.Run([&] { return SQLNumResultCols(s.Get(), &columns); }) == SQL_ERROR)
        return RefusedVerdict(s.Record());
    if (facts.statements > 1) return NotCheckable(Unchecked::kBatch);
    if (facts.definition) return NotCheckable(Unchecked::kDefinition);
    return CheckedOk();
}

// SQLite compiles an EXPLAIN of the statement whole, DDL included.
Verdict CompileSqlite(Statement& s, const std::string& text, const TextFacts& facts) {
    if (facts.statements > 1) return NotCheckable(Unchecked::kBatch);
    if (!s.Fresh()) return RefusedVerdict(std::nullopt);
    if (s.Prepare(facts.explain ? text : "EXPLAIN " + text) == SQL_ERROR)
        return RefusedVerdict(s.Record());
    return CheckedOk();
}

// MariaDB's answer to a statement that cannot be prepared at all.
constexpr std::int32_t kMysqlUnsupportedPrepare = 1295;

// The text in the session variable that PREPARE reads it from. It goes as
// a value, so that no quoting rule of the session's SQL mode can change it.
bool SetCheckVariable(Statement& s, const std::string& text) {
    std::vector<SQLLEN> lengths;
    const std::string_view value[] = {text};
    return Succeeded(s.Prepare("SET @zandorex_check = ?")) &&
           BindValues(s.Get(), value, lengths).outcome == Outcome::kSuccess &&
           Succeeded(s.Run([&] { return SQLExecute(s.Get()); }));
}

// MariaDB and MySQL prepare the text by SQL, from the session variable, and
// forget both after.
Verdict CompileMysql(Statement& s, const std::string& text, const TextFacts& facts) {
    if (facts.statements > 1) return NotCheckable(Unchecked::kBatch);
    if (!s.Fresh()) return RefusedVerdict(std::nullopt);
    if (!SetCheckVariable(s, text)) return NotCheckable(Unchecked::kDatabase);
    if (!s.Fresh()) return RefusedVerdict(std::nullopt);
    Verdict verdict = facts.definition ? NotCheckable(Unchecked::kDefinition) : CheckedOk();
    if (s.ExecDirect("PREPARE zandorex_check FROM @zandorex_check") == SQL_ERROR) {
        verdict = RefusedVerdict(s.Record());
        if (verdict.diagnostic && verdict.diagnostic->nativeError == kMysqlUnsupportedPrepare)
            verdict = NotCheckable(Unchecked::kDefinition);
    } else if (s.Fresh()) {
        SQLExecDirect(s.Get(), Text("DEALLOCATE PREPARE zandorex_check"), SQL_NTS);
    }
    if (s.Fresh()) SQLExecDirect(s.Get(), Text("SET @zandorex_check = NULL"), SQL_NTS);
    return verdict;
}

// The server's major version from SQL_DBMS_VER ("15.04.0000"); 0 when it
// does not start with one.
int MajorVersion(std::string_view version) {
    int major = 0;
    for (const char c : version) {
        if (c < '0' || c > '9' || major > 1000) break;
        major = major * 10 + (c - '0');
    }
    return major;
}

// How a server of that major version is asked for the mark, in the columns
// of TransactionMark; none before txid_status (10).
std::optional<std::string> MarkQuery(int major) {
    if (major < 10) return std::nullopt;
    std::string query =
        major >= 13 ? "SELECT pg_current_xact_id()::text" : "SELECT txid_current()::text";
    query += ", pg_backend_pid()::text, extract(epoch FROM pg_postmaster_start_time())::text";
    // The server then looks for a vanished client while a statement waits.
    if (major >= 14) query += ", set_config('client_connection_check_interval', '200', false)";
    return query;
}

// The first row's first columns as text; none when there is no such row or
// a column is NULL.
std::optional<std::vector<std::string>> FetchTexts(Statement& s, std::size_t columns) {
    if (!Succeeded(s.Run([&] { return SQLFetch(s.Get()); }))) return std::nullopt;
    std::vector<std::string> texts;
    for (std::size_t i = 1; i <= columns; ++i) {
        std::array<SQLCHAR, 256> text{};
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(s.Get(), static_cast<SQLUSMALLINT>(i), SQL_C_CHAR,
                                        text.data(), static_cast<SQLLEN>(text.size()), &length);
        if (!Succeeded(rc) || length == SQL_NULL_DATA) return std::nullopt;
        texts.emplace_back(reinterpret_cast<const char*>(text.data()));
    }
    return texts;
}

// Runs a query of ours with its values bound, for its first row: the texts,
// or none with the refusal in refused.
std::optional<std::vector<std::string>> AskRow(Statement& s, const std::string& query,
                                               std::span<const std::string_view> values,
                                               std::size_t columns, Result& refused) {
    refused = Refused();
    std::vector<SQLLEN> lengths;
    if (!s.Fresh()) return std::nullopt;
    // Without values one round trip: psqlODBC's prepare may take one of its own.
    const bool sent = values.empty()
                          ? Succeeded(s.ExecDirect(query.c_str()))
                          : Succeeded(s.Prepare(query)) &&
                                BindValues(s.Get(), values, lengths).outcome == Outcome::kSuccess &&
                                Succeeded(s.Run([&] { return SQLExecute(s.Get()); }));
    if (!sent) {
        refused = Refused(s.Record());
        return std::nullopt;
    }
    return FetchTexts(s, columns);
}

// The statement as Execute runs it, on s.
Result RunText(Statement& s, const std::string& statement,
               std::span<const std::string_view> boundValues, bool severalResults) {
    if (!s.Fresh()) return Refused();
    std::vector<SQLLEN> lengths;  // read by the driver until the statement is done
    const bool prepared = !boundValues.empty();
    if (prepared) {
        if (Result ready = PrepareWithValues(s, statement, boundValues, lengths);
            ready.outcome != Outcome::kSuccess)
            return ready;
    }
    const auto execute = [&] {
        return prepared ? SQLExecute(s.Get())
                        : SQLExecDirect(s.Get(), Text(statement.c_str()), SQL_NTS);
    };
    return WalkResults(s, s.Run(execute), severalResults);
}

// The COMMIT as a statement of its own, so that its answer is the server's.
Result Commit(Statement& s) {
    if (!s.Fresh()) return Refused();
    const SQLRETURN rc = s.ExecDirect("COMMIT");
    if (Succeeded(rc) || rc == SQL_NO_DATA) return {Outcome::kSuccess, rc, std::nullopt, 0, true};
    if (rc == SQL_ERROR) return {Outcome::kError, rc, s.Record(), 0, true};
    return {Outcome::kOther, rc, std::nullopt, 0, true};
}

}  // namespace

// Declared in this order so the connection goes before its environment.
struct Connection::Handles {
    Handle env{SQL_HANDLE_ENV};
    Handle dbc{SQL_HANDLE_DBC};
    Handle stmt{SQL_HANDLE_STMT};
    bool connected = false;
    // The statement while a driver call of Execute or Compile runs on it,
    // for Cancel on another thread.
    std::atomic<SQLHSTMT> running{SQL_NULL_HSTMT};

    // Says goodbye to the server, so that it does not count an aborted
    // client. The statement goes first: the disconnect would free it.
    ~Handles() {
        stmt.Reset();
        if (connected) SQLDisconnect(dbc.Get());
    }
};

Connection::Connection() = default;
Connection::~Connection() = default;

Result Connection::Connect(const char* dataSourceName, const char* login, const char* password,
                           long timeoutSeconds) {
    handles_.reset();
    auto handles = std::make_unique<Handles>();
    if (!handles->env.Allocate(SQL_NULL_HANDLE)) return Refused();
    SQLSetEnvAttr(handles->env.Get(), SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), SQL_IS_INTEGER);
    if (!handles->dbc.Allocate(handles->env.Get())) return Refused();
    // psqlODBC honours it; the others ignore it and leave the connect to the
    // caller's guard.
    if (timeoutSeconds > 0)
        SQLSetConnectAttr(handles->dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT, Timeout(timeoutSeconds), 0);

    const SQLRETURN rc = SQLConnect(handles->dbc.Get(), Text(dataSourceName), SQL_NTS, Text(login),
                                    SQL_NTS, Text(password), SQL_NTS);
    if (rc == SQL_ERROR) return Refused(FetchDiagnostic(SQL_HANDLE_DBC, handles->dbc.Get()));
    // Any other code counts as connected; the driver manager wants the
    // disconnect in every such case before the handle can be freed.
    handles->connected = true;
    handles_ = std::move(handles);
    return {Succeeded(rc) ? Outcome::kSuccess : Outcome::kOther, rc, std::nullopt};
}

Result Connection::Execute(const std::string& statement,
                           std::span<const std::string_view> boundValues, long timeoutSeconds,
                           bool severalResults) {
    if (!handles_) return Refused();
    Handles& h = *handles_;
    Statement s(h.stmt, h.dbc.Get(), h.running, timeoutSeconds);
    return RunText(s, statement, boundValues, severalResults);
}

CommittedRun Connection::ExecuteAndCommit(const std::string& statement,
                                          std::span<const std::string_view> boundValues,
                                          long timeoutSeconds) {
    CommittedRun run;
    const int major = MajorVersion(DbmsVersion());
    const std::optional<std::string> markQuery = MarkQuery(major);
    if (!handles_ || !markQuery ||
        !Succeeded(SQLSetConnectAttr(handles_->dbc.Get(), SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        run.result = Execute(statement, boundValues, timeoutSeconds);
        return run;
    }
    Handles& h = *handles_;
    Statement s(h.stmt, h.dbc.Get(), h.running, timeoutSeconds);
    // The driver opens the transaction with this query, which gives it its id.
    const auto mark = AskRow(s, *markQuery, {}, 3, run.result);
    if (!mark) return run;
    run.mark = TransactionMark{(*mark)[0], (*mark)[1], (*mark)[2], major >= 13};
    // One data change: one result.
    run.result = RunText(s, statement, boundValues, false);
    if (run.result.outcome != Outcome::kSuccess && run.result.outcome != Outcome::kNoData)
        return run;
    run.committing = run.result;
    if (Result committed = Commit(s); committed.outcome != Outcome::kSuccess)
        run.result = std::move(committed);
    return run;
}

Resolution Connection::Resolve(const TransactionMark& mark,
                               std::chrono::steady_clock::time_point until, long timeoutSeconds) {
    if (!handles_) return {Settled::kAskRefused, std::nullopt};
    Handles& h = *handles_;
    Statement s(h.stmt, h.dbc.Get(), h.running, timeoutSeconds);
    Result refused;
    // Only on the server that gave the mark, unrestarted, may the pid and
    // the id name the same session and transaction; a pid that is ours now
    // was the old session's, gone already.
    const std::string_view endValues[] = {mark.serverStart, mark.backend, mark.backend};
    const auto ended = AskRow(s,
                              "SELECT CASE WHEN extract(epoch FROM pg_postmaster_start_time())"
                              "::text <> ? THEN 'other' WHEN ?::int = pg_backend_pid() THEN 'gone' "
                              "ELSE pg_terminate_backend(?::int)::text END",
                              endValues, 1, refused);
    if (!ended) return {Settled::kEndRefused, refused.diagnostic};
    if ((*ended)[0] == "other") return {Settled::kOtherServer, std::nullopt};
    const std::string ask =
        mark.xid8 ? "SELECT pg_xact_status(?::xid8)" : "SELECT txid_status(?::bigint)";
    const std::string_view askValues[] = {mark.id};
    // Settled once the ended session is gone: a few milliseconds, as measured.
    std::chrono::milliseconds pause{5};
    for (;;) {
        const auto status = AskRow(s, ask, askValues, 1, refused);
        // NULL: an id too old for the server to know.
        if (!status) return {Settled::kAskRefused, refused.diagnostic};
        if ((*status)[0] == "committed") return {Settled::kCommitted, std::nullopt};
        if ((*status)[0] == "aborted") return {Settled::kAborted, std::nullopt};
        if (std::chrono::steady_clock::now() + pause >= until)
            return {Settled::kStillRunning, std::nullopt};
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

std::optional<std::string> Connection::QueryValue(const std::string& query) {
    if (!handles_) return std::nullopt;
    Handles& h = *handles_;
    Statement s(h.stmt, h.dbc.Get(), h.running, 0);
    std::optional<std::string> text;
    std::array<SQLCHAR, 4096> value{};
    SQLLEN length = 0;
    // A cut or NULL value is no answer.
    if (s.Fresh() && Succeeded(s.ExecDirect(query.c_str())) &&
        Succeeded(s.Run([&] { return SQLFetch(s.Get()); })) &&
        SQLGetData(s.Get(), 1, SQL_C_CHAR, value.data(), static_cast<SQLLEN>(value.size()),
                   &length) == SQL_SUCCESS &&
        length != SQL_NULL_DATA)
        text = reinterpret_cast<const char*>(value.data());
    // Nothing of it stays on the connection.
    h.stmt.Reset();
    return text;
}

Verdict Connection::Compile(const std::string& statement, std::size_t markers,
                            const TextFacts& facts, long timeoutSeconds) {
    if (!handles_) return RefusedVerdict(std::nullopt);
    Handles& h = *handles_;
    Statement s(h.stmt, h.dbc.Get(), h.running, timeoutSeconds);
    if (Verdict prepared = PrepareAsExecuteDoes(s, statement, markers);
        prepared.kind != VerdictKind::kCheckedOk)
        return prepared;
    switch (facts.database) {
        case Database::kPostgres:
            return CompilePostgres(s, facts);
        case Database::kSqlite:
            return CompileSqlite(s, statement, facts);
        case Database::kMysql:
            return CompileMysql(s, statement, facts);
        case Database::kOther:
            break;
    }
    return NotCheckable(Unchecked::kDatabase);
}

std::optional<ListedDataSource> FindListedDataSource(std::string_view name) {
    Handle env(SQL_HANDLE_ENV);
    if (!env.Allocate(SQL_NULL_HANDLE) ||
        !Succeeded(SQLSetEnvAttr(env.Get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return std::nullopt;
    const auto same = [](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    };
    // Walks a listing; each gives a name and a description.
    const auto find = [&](auto list, const auto& matches) -> std::optional<std::string> {
        std::array<SQLCHAR, 256> first{};
        std::array<SQLCHAR, 512> second{};
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        SQLSMALLINT firstLength = 0;
        SQLSMALLINT secondLength = 0;
        while (Succeeded(list(env.Get(), direction, first.data(),
                              static_cast<SQLSMALLINT>(first.size()), &firstLength, second.data(),
                              static_cast<SQLSMALLINT>(second.size()), &secondLength))) {
            direction = SQL_FETCH_NEXT;
            const std::string_view listed = reinterpret_cast<const char*>(first.data());
            if (matches(listed)) return std::string(reinterpret_cast<const char*>(second.data()));
        }
        return std::nullopt;
    };
    const std::optional<std::string> driver =
        find(SQLDataSources, [&](std::string_view listed) { return same(listed, name); });
    if (!driver) return std::nullopt;
    ListedDataSource found{*driver, false};
    if (!found.driver.empty())
        found.driverInstalled = find(SQLDrivers, [&](std::string_view listed) {
                                    return same(listed, found.driver);
                                }).has_value();
    return found;
}

// A text the driver reports of the connection (SQLGetInfo); empty when none.
std::string Connection::InfoText(unsigned short infoType) const {
    if (!handles_) return {};
    std::array<SQLCHAR, 256> text{};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfo(handles_->dbc.Get(), infoType, text.data(),
                              static_cast<SQLSMALLINT>(text.size()), &length)))
        return {};
    return reinterpret_cast<const char*>(text.data());
}

std::string Connection::DbmsVersion() const {
    return InfoText(SQL_DBMS_VER);
}

std::string Connection::DbmsName() const {
    return InfoText(SQL_DBMS_NAME);
}

void Connection::Cancel() {
    const SQLHSTMT stmt = handles_ ? handles_->running.load() : SQL_NULL_HSTMT;
    if (stmt != SQL_NULL_HSTMT) SQLCancel(stmt);
}

bool SaidStillExecuting(const Result& result) {
    return result.outcome == Outcome::kOther && result.returnCode == SQL_STILL_EXECUTING;
}

}  // namespace db
