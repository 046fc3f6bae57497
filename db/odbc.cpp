#include "db/odbc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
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
// at execution. nullopt when every value is bound.
std::optional<Result> BindValues(SQLHSTMT stmt, std::span<const std::string_view> values,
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
        if (!Succeeded(rc))
            return Result{Outcome::kError, SQL_ERROR, FetchDiagnostic(SQL_HANDLE_STMT, stmt)};
    }
    return std::nullopt;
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

// The databases whose compile step Compile knows.
enum class Database { kPostgres, kMysql, kSqlite, kOther };

Database DatabaseOf(std::string_view dbmsName) {
    const auto is = [dbmsName](std::string_view name) {
        return std::ranges::equal(dbmsName, name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    if (is("PostgreSQL")) return Database::kPostgres;
    if (is("MariaDB") || is("MySQL")) return Database::kMysql;
    if (is("SQLite")) return Database::kSqlite;
    return Database::kOther;
}

// The first word of the text, upper case, after blanks, comments of every
// dialect and opening parentheses; empty when it starts with anything else.
std::string FirstKeyword(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '(') {
            ++at;
        } else if (text.substr(at, 2) == "--" || c == '#') {
            at = text.find('\n', at);
        } else if (text.substr(at, 2) == "/*") {
            at = text.find("*/", at + 2);
            if (at != std::string_view::npos) at += 2;
        } else {
            break;
        }
    }
    std::string word;
    for (; at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0; ++at)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    return word;
}

// The statements PostgreSQL and MariaDB analyse whole when they prepare
// them; any other they parse only.
bool AnalysedAtPrepare(const std::string& keyword) {
    static constexpr std::array<std::string_view, 8> kAnalysed = {
        "SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE", "WITH", "VALUES"};
    return std::ranges::find(kAnalysed, keyword) != kAnalysed.end();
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

// MariaDB's answer to a statement that cannot be prepared at all.
constexpr std::int32_t kMysqlUnsupportedPrepare = 1295;

}  // namespace

// Declared in this order so the connection goes before its environment.
struct Connection::Handles {
    Handle env{SQL_HANDLE_ENV};
    Handle dbc{SQL_HANDLE_DBC};
    Handle stmt{SQL_HANDLE_STMT};
    bool connected = false;
    // The statement while a driver call of Execute runs on it, for Cancel
    // on another thread.
    std::atomic<SQLHSTMT> running{SQL_NULL_HSTMT};

    // Says goodbye to the server, so that it does not count an aborted
    // client. The statement goes first: the disconnect would free it.
    ~Handles() {
        stmt.Reset();
        if (connected) SQLDisconnect(dbc.Get());
    }

    // One driver call on the statement, open to Cancel while it runs.
    template <typename Call>
    SQLRETURN Run(Call call) {
        running.store(stmt.Get());
        const SQLRETURN rc = call();
        running.store(SQL_NULL_HSTMT);
        return rc;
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
                           std::span<const std::string_view> boundValues, long timeoutSeconds) {
    if (!handles_) return Refused();
    Handles& h = *handles_;
    if (!h.stmt.Allocate(h.dbc.Get())) return Refused();
    const SQLHSTMT stmt = h.stmt.Get();
    // PostgreSQL honours it; MariaDB refuses it (01S02) and SQLite ignores it,
    // which leaves the deadline to the caller's guard.
    if (timeoutSeconds > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, Timeout(timeoutSeconds), 0);
    std::vector<SQLLEN> lengths;  // read by the driver until the statement is done
    const bool prepared = !boundValues.empty();
    if (prepared) {
        // The driver counts the markers too, so that a '?' the text holds
        // besides ours is refused instead of shifting every value after it.
        // Some drivers send the text to the server here: open to Cancel.
        const SQLRETURN prepare =
            h.Run([&] { return SQLPrepare(stmt, Text(statement.c_str()), SQL_NTS); });
        if (!Succeeded(prepare)) {
            return {prepare == SQL_ERROR ? Outcome::kError : Outcome::kOther, prepare,
                    prepare == SQL_ERROR ? FetchDiagnostic(SQL_HANDLE_STMT, stmt) : std::nullopt};
        }
        SQLSMALLINT markers = 0;
        const SQLRETURN counted = SQLNumParams(stmt, &markers);
        if (!Succeeded(counted))
            return {Outcome::kError, SQL_ERROR, FetchDiagnostic(SQL_HANDLE_STMT, stmt)};
        if (markers < 0 || static_cast<std::size_t>(markers) != boundValues.size()) {
            Result refused = Refused();
            refused.driverMarkers = static_cast<std::size_t>(std::max<SQLSMALLINT>(markers, 0));
            return refused;
        }
        if (auto refused = BindValues(stmt, boundValues, lengths)) return *refused;
    }

    const auto execute = [&] {
        return prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, Text(statement.c_str()), SQL_NTS);
    };
    SQLRETURN rc = h.Run(execute);
    Result result{Outcome::kNoData, SQL_NO_DATA, std::nullopt, 0, true};
    long long rowCount = -1;
    for (std::size_t n = 0;; ++n) {
        switch (rc) {
            case SQL_SUCCESS:
            case SQL_SUCCESS_WITH_INFO: {
                // After the first result a statement that matched no row says
                // so only by its row count.
                SQLLEN rows = -1;
                const bool counted = Succeeded(SQLRowCount(stmt, &rows)) && rows >= 0;
                if (counted) rowCount = (rowCount < 0 ? 0 : rowCount) + rows;
                if (n == 0 || !counted || rows != 0) {
                    if (result.outcome != Outcome::kSuccess)
                        result = {Outcome::kSuccess, rc, std::nullopt, 0, true};
                }
                result.rowCount = rowCount;
                break;
            }
            case SQL_NO_DATA:  // the first statement matched no row
                break;
            case SQL_ERROR:
                return {Outcome::kError, rc, FetchDiagnostic(SQL_HANDLE_STMT, stmt), n, true};
            case SQL_NEED_DATA:
                // The statement waits for data we never send; the driver
                // manager frees its handle (and lets the connection go) only
                // once it is cancelled.
                SQLCancel(stmt);
                return {Outcome::kOther, rc, std::nullopt, n, true};
            case SQL_STILL_EXECUTING:
                // Likewise, but a cancelled asynchronous call stays pending
                // until it is called once more, which collects the
                // cancellation.
                SQLCancel(stmt);
                if (n == 0)
                    execute();
                else
                    SQLMoreResults(stmt);
                return {Outcome::kOther, rc, std::nullopt, n, true};
            default:
                return {Outcome::kOther, rc, std::nullopt, n, true};
        }
        // A driver may return the first result while the server still runs
        // the rest, so these calls are open to Cancel too.
        rc = h.Run([&] { return SQLMoreResults(stmt); });
        if (rc == SQL_NO_DATA || (rc == SQL_ERROR && LacksFunction(stmt))) return result;
    }
}

Verdict Connection::Compile(const std::string& statement, std::size_t markers,
                            std::size_t statements, long timeoutSeconds) {
    if (!handles_) return RefusedVerdict(std::nullopt);
    Handles& h = *handles_;
    const Database database = DatabaseOf(DbmsName());
    // Each step on a fresh handle: nothing of the one before is left on it.
    const auto fresh = [&]() -> bool {
        if (!h.stmt.Allocate(h.dbc.Get())) return false;
        if (timeoutSeconds > 0)
            SQLSetStmtAttr(h.stmt.Get(), SQL_ATTR_QUERY_TIMEOUT, Timeout(timeoutSeconds), 0);
        return true;
    };
    const auto failure = [&] {
        return RefusedVerdict(FetchDiagnostic(SQL_HANDLE_STMT, h.stmt.Get()));
    };
    const auto prepare = [&](const std::string& text) {
        return h.Run([&] { return SQLPrepare(h.stmt.Get(), Text(text.c_str()), SQL_NTS); });
    };

    // The text as Execute prepares it, its markers counted as there.
    if (!fresh()) return RefusedVerdict(std::nullopt);
    if (prepare(statement) == SQL_ERROR) return failure();
    if (markers > 0) {
        SQLSMALLINT found = 0;
        if (!Succeeded(SQLNumParams(h.stmt.Get(), &found))) return failure();
        if (found < 0 || static_cast<std::size_t>(found) != markers) {
            Verdict refused = RefusedVerdict(std::nullopt);
            refused.driverMarkers = static_cast<std::size_t>(std::max<SQLSMALLINT>(found, 0));
            return refused;
        }
    }
    const bool definition = !AnalysedAtPrepare(FirstKeyword(statement));
    const auto describe = [&]() -> std::optional<Verdict> {
        SQLSMALLINT columns = 0;
        const SQLRETURN rc = h.Run([&] { return SQLNumResultCols(h.stmt.Get(), &columns); });
        if (rc == SQL_ERROR) return failure();
        return std::nullopt;
    };

    switch (database) {
        case Database::kPostgres: {
            // The server parses the first statement here, and executes nothing.
            if (auto refused = describe()) return *refused;
            if (statements > 1) return NotCheckable(Unchecked::kBatch);
            if (definition) return NotCheckable(Unchecked::kDefinition);
            return CheckedOk();
        }
        case Database::kSqlite: {
            if (statements > 1) return NotCheckable(Unchecked::kBatch);
            if (!fresh()) return RefusedVerdict(std::nullopt);
            const bool explained = FirstKeyword(statement) == "EXPLAIN";
            if (prepare(explained ? statement : "EXPLAIN " + statement) == SQL_ERROR)
                return failure();
            return CheckedOk();
        }
        case Database::kMysql: {
            if (statements > 1) return NotCheckable(Unchecked::kBatch);
            // The text goes as a value, so that no quoting rule of the
            // session's SQL mode can change it.
            if (!fresh()) return RefusedVerdict(std::nullopt);
            std::vector<SQLLEN> lengths;
            const std::string_view text[] = {statement};
            if (!Succeeded(prepare("SET @zandorex_check = ?")) ||
                BindValues(h.stmt.Get(), text, lengths) ||
                !Succeeded(h.Run([&] { return SQLExecute(h.stmt.Get()); })))
                return NotCheckable(Unchecked::kDatabase);
            if (!fresh()) return RefusedVerdict(std::nullopt);
            const SQLRETURN rc = h.Run([&] {
                return SQLExecDirect(h.stmt.Get(),
                                     Text("PREPARE zandorex_check FROM @zandorex_check"), SQL_NTS);
            });
            Verdict verdict = definition ? NotCheckable(Unchecked::kDefinition) : CheckedOk();
            if (rc == SQL_ERROR) {
                verdict = failure();
                if (verdict.diagnostic &&
                    verdict.diagnostic->nativeError == kMysqlUnsupportedPrepare)
                    verdict = NotCheckable(Unchecked::kDefinition);
            } else if (fresh()) {
                SQLExecDirect(h.stmt.Get(), Text("DEALLOCATE PREPARE zandorex_check"), SQL_NTS);
            }
            if (fresh()) SQLExecDirect(h.stmt.Get(), Text("SET @zandorex_check = NULL"), SQL_NTS);
            return verdict;
        }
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
