// A tiny ODBC 3 driver for the return codes that no real driver can be made to
// give. The real unixODBC driver manager loads it from the tests' own
// odbcinst.ini.
//
// The connect's user name picks the connection's behaviour:
//   with_info       SQLConnect returns SQL_SUCCESS_WITH_INFO (an info record)
//   refuse          SQLConnect returns SQL_ERROR, record 28000 / native 1045
//   refuse_no_diag  SQLConnect returns SQL_ERROR without a record
//   no_stmt         SQLAllocHandle for a statement returns SQL_ERROR
//   anything else   connects
// The statement text, leading blanks aside, picks what SQLExecDirect returns:
//   FAKE WITH_INFO        SQL_SUCCESS_WITH_INFO (an info record)
//   FAKE ERROR <n>        SQL_ERROR, record 42000 with native error n and a
//                         two-line message
//   FAKE ERROR_NO_DIAG    SQL_ERROR without a record
//   FAKE NO_DATA          SQL_NO_DATA
//   FAKE NEED_DATA        SQL_NEED_DATA
//   FAKE STILL_EXECUTING  SQL_STILL_EXECUTING
//   anything else         SQL_SUCCESS
// When ZANDOREX_FAKE_LOG names a file, every call is appended to it as one
// line (the password only by its length), so tests can see what reached the
// driver and that every handle was given back.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One diagnostic record. Its place in Object::diags plus one is the record number that ODBC
// callers ask for.
struct Record {
    std::string sqlstate;
    SQLINTEGER native = 0;
    std::string message;
};

// Common base of the handles, so that the diagnostic functions can serve any of them. There is no
// virtual destructor: a handle must be deleted as its concrete type.
struct Object {
    std::vector<Record> diags;
};
struct Env : Object {};
struct Dbc : Object {
    // Stored by SQLConnect and read again by SQLAllocHandle, which is how no_stmt can connect well
    // and fail only later.
    std::string user;
    bool connected = false;
};
struct Stmt : Object {
    Dbc* dbc = nullptr;
    bool executing = false;  // SQL_STILL_EXECUTING given, not yet completed
    // Set by SQLCancel; it takes effect only when a pending SQLExecDirect is called again.
    bool cancelled = false;
};

// The variable is read and the file opened and closed on every call, so a test can name another
// file between calls and finds each line written as soon as the call is over. If the file cannot
// be opened the line is dropped and the ODBC call goes on as usual.
void Log(const std::string& line) {
    const char* path = std::getenv("ZANDOREX_FAKE_LOG");
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// A length of SQL_NTS means the text ends at its NUL; any other length is taken as a byte count,
// and the text then needs no terminator. A null pointer gives an empty string.
std::string Str(const SQLCHAR* text, SQLINTEGER length) {
    if (text == nullptr) return {};
    const char* p = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(p) : std::string(p, static_cast<std::size_t>(length));
}

// The handle comes as a void pointer, so it has to be cast to the type it was created as before it
// may be converted to the base. Other handle types give null, which the callers turn into
// SQL_INVALID_HANDLE.
Object* AsObject(SQLSMALLINT type, SQLHANDLE handle) {
    switch (type) {
        case SQL_HANDLE_ENV:
            return static_cast<Env*>(handle);
        case SQL_HANDLE_DBC:
            return static_cast<Dbc*>(handle);
        case SQL_HANDLE_STMT:
            return static_cast<Stmt*>(handle);
        default:
            return nullptr;
    }
}

const char* TypeName(SQLSMALLINT type) {
    switch (type) {
        case SQL_HANDLE_ENV:
            return "ENV";
        case SQL_HANDLE_DBC:
            return "DBC";
        case SQL_HANDLE_STMT:
            return "STMT";
        default:
            return "OTHER";
    }
}

// The length reported is that of the whole text, even when the buffer takes less, so a caller can
// notice the cut. "03.00" into 4 bytes gives "03." and a length of 5. One byte is kept for the
// NUL; with a size of 0 or a null buffer nothing is copied, which also keeps size - 1 from going
// below zero.
void CopyOut(const std::string& text, SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    if (length) *length = static_cast<SQLSMALLINT>(text.size());
    if (buffer && size > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
}

}  // namespace

extern "C" {

// The parent matters only for a statement, which is tied to its connection.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
    switch (type) {
        case SQL_HANDLE_ENV:
            Log("SQLAllocHandle ENV");
            *out = new Env;
            return SQL_SUCCESS;
        case SQL_HANDLE_DBC:
            Log("SQLAllocHandle DBC");
            *out = new Dbc;
            return SQL_SUCCESS;
        case SQL_HANDLE_STMT: {
            Dbc* dbc = static_cast<Dbc*>(parent);
            dbc->diags.clear();
            if (dbc->user == "no_stmt") {
                Log("SQLAllocHandle STMT refused");
                // The record goes to the connection, since there is no statement handle to ask for
                // it.
                dbc->diags.push_back({"HY001", 0, "[fake] no statement handle today"});
                *out = SQL_NULL_HANDLE;
                return SQL_ERROR;
            }
            // Logged only for a handle really given out, so a test can pair this line with the one
            // that frees the statement.
            Log("SQLAllocHandle STMT");
            Stmt* stmt = new Stmt;
            stmt->dbc = dbc;
            *out = stmt;
            return SQL_SUCCESS;
        }
        default:
            return SQL_ERROR;
    }
}

// The caller owns every handle until this call. Freeing a connection does not free its statements;
// each needs a call of its own.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    Log(std::string("SQLFreeHandle ") + TypeName(type));
    switch (type) {
        case SQL_HANDLE_ENV:
            delete static_cast<Env*>(handle);
            return SQL_SUCCESS;
        case SQL_HANDLE_DBC:
            delete static_cast<Dbc*>(handle);
            return SQL_SUCCESS;
        case SQL_HANDLE_STMT:
            delete static_cast<Stmt*>(handle);
            return SQL_SUCCESS;
        default:
            return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
    Log("SQLFreeStmt " + std::to_string(option));
    // Only SQL_DROP ends the handle's life, and it must not be passed to SQLFreeHandle afterwards.
    // Other options leave the statement as it is, including a pending execution.
    if (option == SQL_DROP) delete static_cast<Stmt*>(handle);
    return SQL_SUCCESS;
}

// The attribute's number goes to the log; its value is not looked at.
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER attribute, SQLPOINTER, SQLINTEGER) {
    Log("SQLSetEnvAttr " + std::to_string(attribute));
    return SQL_SUCCESS;
}

// Answers ODBC 3 whichever attribute is asked for.
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
    if (value) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

// Nothing set by SQLSetConnectAttr is kept, so every attribute reads as zero.
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER value, SQLINTEGER,
                                    SQLINTEGER*) {
    if (value) *static_cast<SQLUINTEGER*>(value) = 0;
    return SQL_SUCCESS;
}

// Attributes are accepted and dropped. SQL_STILL_EXECUTING therefore depends on the statement text
// alone, not on whether the caller switched asynchronous execution on.
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}

// Writes one whole pointer of zeros, so an attribute that is itself a handle or pointer reads as
// null.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
    if (value) *static_cast<SQLPOINTER*>(value) = nullptr;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
    switch (type) {
        case SQL_DRIVER_ODBC_VER:
            CopyOut("03.00", static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        case SQL_DRIVER_NAME:
        case SQL_DBMS_NAME:
            CopyOut("zandorex-fake", static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        default:
            // Numeric answers of any width: zero means "not supported".
            if (value && size >= 4)
                std::memset(value, 0, static_cast<std::size_t>(size));
            else if (value)
                *static_cast<SQLUINTEGER*>(value) = 0;
            // Fixed for every numeric answer, whatever size the caller passed.
            if (length) *length = 4;
            return SQL_SUCCESS;
    }
}

// The user name is stored before anything is decided, so it is known even after a refusal. Records
// of an earlier attempt on the same handle are cleared first; otherwise refuse_no_diag could still
// show an old one.
SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user,
                             SQLSMALLINT userLength, SQLCHAR* password,
                             SQLSMALLINT passwordLength) {
    Dbc* dbc = static_cast<Dbc*>(handle);
    dbc->diags.clear();
    dbc->user = Str(user, userLength);
    Log("SQLConnect dsn=" + Str(dsn, dsnLength) + " user=" + dbc->user +
        " password_length=" + std::to_string(Str(password, passwordLength).size()));
    if (dbc->user == "refuse") {
        // The line break is part of the test data: whoever prints this message on one line has to
        // deal with it.
        dbc->diags.push_back({"28000", 1045, "[fake] Zugang verweigert\nfuer diesen Benutzer"});
        return SQL_ERROR;
    }
    if (dbc->user == "refuse_no_diag") return SQL_ERROR;
    dbc->connected = true;
    // Comes after the connection is marked as made: SQL_SUCCESS_WITH_INFO is a success, and the
    // record is only a remark.
    if (dbc->user == "with_info") {
        dbc->diags.push_back({"01000", 0, "[fake] connected, with a remark"});
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// The handle and its user name outlive this call; SQLFreeHandle is still needed.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
    Log("SQLDisconnect");
    static_cast<Dbc*>(handle)->connected = false;
    return SQL_SUCCESS;
}

// The answer comes from the text alone, except while an execution is pending: then the call only
// completes that one. For example, FAKE STILL_EXECUTING first returns SQL_STILL_EXECUTING; after
// SQLCancel the next call returns SQL_ERROR with HY008, without a cancel SQL_SUCCESS. The call
// after that reads its text afresh.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
    Stmt* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (stmt->executing) {  // the call again, as the asynchronous protocol has it
        Log("SQLExecDirect completion");
        // Cleared on both ways out, so the handle can be used for a new statement.
        stmt->executing = false;
        if (!stmt->cancelled) return SQL_SUCCESS;
        stmt->diags.push_back({"HY008", 0, "[fake] operation canceled"});
        return SQL_ERROR;
    }
    const std::string sql = Str(text, length);
    // Logged before the blanks are skipped, so the log shows the text just as it reached the
    // driver.
    Log("SQLExecDirect length=" + std::to_string(sql.size()) + " text=" + sql);
    // The tool's statements start with a blank; the rules ignore it.
    std::string_view s = sql;
    while (s.starts_with(' ')) s.remove_prefix(1);
    // Apart from FAKE ERROR with its number, the texts must match to the end: a trailing blank or
    // semicolon already makes it "anything else", which succeeds.
    if (s == "FAKE WITH_INFO") {
        stmt->diags.push_back({"01004", 0, "[fake] string data, right truncated"});
        return SQL_SUCCESS_WITH_INFO;
    }
    if (s == "FAKE ERROR_NO_DIAG") return SQL_ERROR;
    // The blank belongs to the prefix and keeps FAKE ERROR_NO_DIAG out. FAKE ERROR with nothing
    // after it does not match either and succeeds.
    if (s.starts_with("FAKE ERROR ")) {
        // The prefix is 11 characters long, so "FAKE ERROR 1280" leaves "1280". The rest is copied
        // into a string because strtol needs a NUL, which a string_view does not promise. Text
        // that is no number gives 0.
        const auto native =
            static_cast<SQLINTEGER>(std::strtol(std::string(s.substr(11)).c_str(), nullptr, 10));
        // Holds both a CRLF and a lone LF, so both kinds of line end reach the reader of the
        // message.
        stmt->diags.push_back({"42000", native, "[fake] first line\r\nsecond line\nthird"});
        return SQL_ERROR;
    }
    if (s == "FAKE NO_DATA") return SQL_NO_DATA;
    if (s == "FAKE NEED_DATA") return SQL_NEED_DATA;
    if (s == "FAKE STILL_EXECUTING") {
        stmt->executing = true;
        // Forgets a cancel sent earlier to this handle, which would otherwise make the new
        // execution end in HY008.
        stmt->cancelled = false;
        return SQL_STILL_EXECUTING;
    }
    return SQL_SUCCESS;
}

// Nothing is interrupted here. The flag waits for the repeated SQLExecDirect, and on an idle
// statement it has no effect, as the next pending execution resets it.
SQLRETURN SQL_API SQLCancel(SQLHSTMT handle) {
    Log("SQLCancel");
    static_cast<Stmt*>(handle)->cancelled = true;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN* count) {
    if (count) *count = 0;
    return SQL_SUCCESS;
}

// Zero columns tells the caller that the statement has no result set, so there is nothing to
// fetch.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT, SQLSMALLINT* count) {
    if (count) *count = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) {
    return SQL_SUCCESS;
}

// Reading does not use the records up; they stay until the next call that clears them.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                SQLSMALLINT size, SQLSMALLINT* length) {
    const Object* object = AsObject(type, handle);
    if (object == nullptr) return SQL_INVALID_HANDLE;
    // Record numbers start at 1. SQL_NO_DATA past the last one is what ends a caller's loop over
    // the records.
    if (number < 1 || static_cast<std::size_t>(number) > object->diags.size()) return SQL_NO_DATA;
    const Record& r = object->diags[static_cast<std::size_t>(number - 1)];
    // Five characters and the NUL.
    CopyOut(r.sqlstate, state, 6, nullptr);
    if (native) *native = r.native;
    CopyOut(r.message, message, size, length);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                  SQLSMALLINT* length) {
    const Object* object = AsObject(type, handle);
    if (object == nullptr) return SQL_INVALID_HANDLE;
    // Number 0 addresses the header, which belongs to the handle and not to a record, so it must
    // be handled before the range check below turns it away.
    if (number == 0) {
        if (field == SQL_DIAG_NUMBER && value) {
            *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(object->diags.size());
            return SQL_SUCCESS;
        }
        if (field == SQL_DIAG_RETURNCODE && value) {
            *static_cast<SQLRETURN*>(value) = SQL_SUCCESS;
            return SQL_SUCCESS;
        }
        return SQL_NO_DATA;
    }
    if (number < 1 || static_cast<std::size_t>(number) > object->diags.size()) return SQL_NO_DATA;
    const Record& r = object->diags[static_cast<std::size_t>(number - 1)];
    switch (field) {
        case SQL_DIAG_SQLSTATE:
            CopyOut(r.sqlstate, static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        case SQL_DIAG_MESSAGE_TEXT:
            CopyOut(r.message, static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        case SQL_DIAG_NATIVE:
            if (value) *static_cast<SQLINTEGER*>(value) = r.native;
            return SQL_SUCCESS;
        // The same origin is given for every record, whatever its SQLSTATE.
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
            CopyOut("ISO 9075", static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        // No names are kept, so the answer is an empty text with length 0 and not a failure.
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            CopyOut("", static_cast<SQLCHAR*>(value), size, length);
            return SQL_SUCCESS;
        default:
            return SQL_NO_DATA;
    }
}

}  // extern "C"
