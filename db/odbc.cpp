#include "db/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <utility>

#include "db/odbc_detail.h"

namespace {

// The codes that give a handle (or a record) worth keeping.
bool Allocated(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// One ODBC handle, freed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(SQLSMALLINT type) : type_(type) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Allocates on parent; the return code of SQLAllocHandle. On failure the
    // output is not a handle to free, whatever the driver left in it.
    SQLRETURN Allocate(SQLHANDLE parent) {
        Reset();
        const SQLRETURN rc = SQLAllocHandle(type_, parent, &handle_);
        if (!Allocated(rc)) handle_ = SQL_NULL_HANDLE;
        return rc;
    }
    void Reset() {
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

private:
    SQLSMALLINT type_ = SQL_HANDLE_ENV;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// ODBC text arguments are unsigned; the values are passed as they are.
SQLCHAR* Text(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

}  // namespace

// Declared in this order so the connection goes before its environment.
struct Database::Handles {
    Handle env{SQL_HANDLE_ENV};
    Handle dbc{SQL_HANDLE_DBC};
    bool connected = false;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // Says goodbye to the server, so that it does not count an aborted client.
    ~Handles() {
        if (connected) SQLDisconnect(dbc.get());
    }
};

Database::Database() = default;
Database::~Database() = default;

const std::optional<DiagRecord>& Database::LastError() const {
    return lastError_;
}

SQLRETURN dbGetDiag(SQLSMALLINT handleType, SQLHANDLE handle, DiagRecord& record) {
    record = DiagRecord{};
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, 1000> message{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state.data(), &native, message.data(),
                                       static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        record.sqlstate = reinterpret_cast<const char*>(state.data());
        record.message = reinterpret_cast<const char*>(message.data());
        record.nativeError = native;
    }
    return rc;
}

int dbConnect(Database& db, const std::string& login, const std::string& password,
              const std::string& dataSourceName) {
    db.lastError_.reset();
    db.handles_.reset();  // a second connect replaces the first, cleanly
    auto handles = std::make_unique<Database::Handles>();

    if (!Allocated(handles->env.Allocate(SQL_NULL_HANDLE))) return -1;
    SQLSetEnvAttr(handles->env.get(), SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), SQL_IS_INTEGER);
    if (!Allocated(handles->dbc.Allocate(handles->env.get()))) return -1;

    const SQLRETURN rc = SQLConnect(handles->dbc.get(), Text(dataSourceName), SQL_NTS, Text(login),
                                    SQL_NTS, Text(password), SQL_NTS);
    if (rc == SQL_ERROR) {
        DiagRecord record;
        if (Allocated(dbGetDiag(SQL_HANDLE_DBC, handles->dbc.get(), record))) {
            db.lastError_ = std::move(record);
        }
        return -1;
    }
    // Any other code counts as connected; the driver manager wants the
    // disconnect in every such case before the handle can be freed.
    handles->connected = true;
    db.handles_ = std::move(handles);
    return 0;
}

int dbExecute(Database& db, const std::string& statementText) {
    db.lastError_.reset();
    if (!db.handles_ || !db.handles_->connected) return -1;

    Handle stmt{SQL_HANDLE_STMT};
    if (!Allocated(stmt.Allocate(db.handles_->dbc.get()))) return -1;

    int result = SQLExecDirect(stmt.get(), Text(statementText), SQL_NTS);
    switch (result) {
        case SQL_SUCCESS_WITH_INFO:
            result = 0;
            break;
        case SQL_ERROR: {
            // No record to fetch leaves it cleared: native error 0, result -1.
            DiagRecord record;
            const SQLRETURN rc = dbGetDiag(SQL_HANDLE_STMT, stmt.get(), record);
            if (record.nativeError != 0) result = record.nativeError;
            if (Allocated(rc)) db.lastError_ = std::move(record);
            break;
        }
        case SQL_NEED_DATA:
            // The statement waits for data we never send; the driver manager
            // frees its handle (and lets the connection go) only once it is
            // cancelled.
            SQLCancel(stmt.get());
            break;
        case SQL_STILL_EXECUTING:
            // Likewise, but a cancelled asynchronous call stays pending until
            // it is called once more, which collects the cancellation.
            SQLCancel(stmt.get());
            SQLExecDirect(stmt.get(), Text(statementText), SQL_NTS);
            break;
        default:
            break;
    }
    return result;
}

std::string FormatDiagLine(const DiagRecord& record) {
    std::string message = record.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "ODBC-Fehler: SQLSTATE " + record.sqlstate + ", nativer Fehler " +
           std::to_string(record.nativeError) + ": " + message;
}
