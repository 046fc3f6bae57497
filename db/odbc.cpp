#include "db/odbc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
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
// (the first only, unless several may come); execute repeats the
// execution, to collect one that was cancelled.
template <typename Execute>
Result WalkResults(Statement& s, SQLRETURN rc, Execute execute, bool severalResults) {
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
                // Likewise, but a cancelled asynchronous call stays pending
                // until it is called once more, which collects the
                // cancellation.
                SQLCancel(s.Get());
                if (n == 0)
                    execute();
                else
                    SQLMoreResults(s.Get());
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
    return WalkResults(s, s.Run(execute), execute, severalResults);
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

std::string Connection::DbmsName() const {
    if (!handles_) return {};
    std::array<SQLCHAR, 256> name{};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfo(handles_->dbc.Get(), SQL_DBMS_NAME, name.data(),
                              static_cast<SQLSMALLINT>(name.size()), &length)))
        return {};
    return reinterpret_cast<const char*>(name.data());
}

void Connection::Cancel() {
    const SQLHSTMT stmt = handles_ ? handles_->running.load() : SQL_NULL_HSTMT;
    if (stmt != SQL_NULL_HSTMT) SQLCancel(stmt);
}

}  // namespace db
