/*
 * Gives the end-to-end tests their own ODBC connection to the database, and builds the input files
 * and expected texts they compare with. A client connects once in its constructor, and each query
 * then uses a statement handle of its own on that connection and frees it before returning.
 * Database failures come back as false or as marker texts such as "<error>", so a test has to
 * check them, whereas an unreadable file throws.
 */
#include "tests/windows/e2e_support.h"

#include <windows.h>
// <windows.h> first: the ODBC headers build on its types.
#include <sql.h>
#include <sqlext.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sysfile/cipher.h"

namespace {

// ODBC takes non-const, null-terminated text, so callers pass a string of their own that outlives
// the call. That is why the query methods take sql by value.
SQLCHAR* Text(std::string& s) {
    return reinterpret_cast<SQLCHAR*>(s.data());
}

// Reads the first diagnostic record only. The state buffer holds the five SQLSTATE characters and
// a terminator.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        return "no diagnostic";
    }
    return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message);
}

}  // namespace

OdbcClient::OdbcClient(const std::string& dsn, const std::string& user,
                       const std::string& password) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    env_ = env;
    dbc_ = dbc;
    std::string d = dsn, u = user, p = password;
    const SQLRETURN rc = SQLConnect(dbc, Text(d), SQL_NTS, u.empty() ? nullptr : Text(u), SQL_NTS,
                                    p.empty() ? nullptr : Text(p), SQL_NTS);
    connected_ = SQL_SUCCEEDED(rc);
    // Read at once, since the next ODBC call on this handle would discard the diagnostic.
    if (!connected_) error_ = Diagnostic(SQL_HANDLE_DBC, dbc);
}

// The order matters: ODBC does not free a handle that is still connected, nor an environment that
// still has connections.
OdbcClient::~OdbcClient() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool OdbcClient::Exec(std::string sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    // An UPDATE that matches no row may return SQL_NO_DATA, which SQL_SUCCEEDED does not accept,
    // so Exec then gives false.
    const SQLRETURN rc = SQLExecDirect(st, Text(sql), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return SQL_SUCCEEDED(rc);
}

std::string OdbcClient::One(std::string sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    std::string value = "<none>";
    char buf[256];
    SQLLEN len = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(st, Text(sql), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)) &&
        SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &len))) {
        value = len == SQL_NULL_DATA ? "<null>" : buf;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return value;
}

std::string OdbcClient::Rows(std::string sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    std::string rows = "<error>";
    SQLSMALLINT columns = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(st, Text(sql), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLNumResultCols(st, &columns))) {
        // From here an empty result means no rows. Two rows of two columns read as "1|815,2|0".
        rows.clear();
        for (bool first = true; SQL_SUCCEEDED(SQLFetch(st)); first = false) {
            if (!first) rows += ',';
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                char buf[256];
                SQLLEN len = 0;
                if (c > 1) rows += '|';
                if (!SQL_SUCCEEDED(SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &len)))
                    rows += "<error>";
                else
                    rows += len == SQL_NULL_DATA ? "<null>" : buf;
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

// Expects bare line feeds: a CR LF already in the text would become CR CR LF.
std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string SystemFile(const std::vector<std::pair<std::string, std::string>>& records,
                       const std::string& key) {
    std::string text;
    int n = 0;
    for (const auto& [name, value] : records) {
        // The count is raised before use, so records are numbered from 1; number 0 would make a
        // record answer other names as well.
        text += ";KV;\r\n" + std::to_string(++n) + ";" + name + ";" +
                sysfile::Cipher(key).Encrypt(value) + "\r\n";
    }
    return text;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream content;
    content << f.rdbuf();
    // A failed open is caught here. An empty file is not an error: inserting nothing sets the fail
    // bit on content, not on f, and "" is returned.
    if (!f) throw std::runtime_error("cannot read " + path);
    return content.str();
}
