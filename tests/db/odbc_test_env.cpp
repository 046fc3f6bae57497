/*
 * Prepares the ODBC surroundings of the database tests and gives them an independent look at the
 * data. A test may load a server's connection data, has an odbc.ini written into its own folder,
 * and then puts the returned variables into the process environment; only after that can a data
 * source name be resolved. Probe talks to the driver manager directly with plain ODBC calls, and
 * its failures are thrown as exceptions, which sets a broken test setup apart from a failed
 * expectation.
 */
#include "tests/db/odbc_test_env.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef ZX_ODBCSYSINI_DIR
#error "ZX_ODBCSYSINI_DIR must name the folder of the tests' odbcinst.ini"
#endif
#ifndef ZX_DBSERVER_ROOT
#error "ZX_DBSERVER_ROOT must name the folder below which the test servers run"
#endif

namespace {

// The content is returned byte for byte. Nothing is trimmed, so a line end in the password file
// would become part of the password.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the first record only. The result is never empty, and Probe::Exec relies on that: there an
// empty text means success. It must be called before the handle is freed.
std::string Diag(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        return "(no diagnostic record)";
    }
    return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + ": " +
           reinterpret_cast<char*>(message);
}

// ODBC's signatures lack const for input texts. The pointer is good only as long as the string
// lives.
SQLCHAR* Text(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

}  // namespace

ServerInfo LoadServer(const std::string& kind) {
    ServerInfo info;
    info.dir = std::string(ZX_DBSERVER_ROOT) + "/" + kind;
    std::istringstream env(ReadFile(info.dir + "/env"));
    for (std::string line; std::getline(env, line);) {
        // Split at the first "=", so a value may contain more of them; lines without one are
        // skipped.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "DB_DSN") info.dsn = value;
        if (name == "DB_USER") info.user = value;
    }
    info.password = ReadFile(info.dir + "/password");
    info.odbcIniSection = ReadFile(info.dir + "/odbc.ini");
    if (info.dsn.empty() || info.user.empty() || info.password.empty()) {
        throw std::runtime_error("incomplete server data in " + info.dir);
    }
    return info;
}

std::map<std::string, std::optional<std::string>> WriteOdbcIni(
    const std::string& dir, const std::vector<ServerInfo>& servers) {
    std::ofstream ini(dir + "/odbc.ini", std::ios::trunc);
    ini << "[" << kSqliteDsn << "]\nDriver = ZX_SQLite3\nDatabase = " << dir << "/test.db\n\n";
    ini << "[" << kFakeDsn << "]\nDriver = ZX_Fake\n\n";
    for (const ServerInfo& s : servers) ini << s.odbcIniSection << "\n";
    // Closed before the check, so that a write failing only when the buffer is flushed is noticed
    // too.
    ini.close();
    if (!ini) throw std::runtime_error("cannot write " + dir + "/odbc.ini");
    // The folder and the file name together locate the list of drivers, while ODBCINI is the full
    // path of the data sources just written. Nothing is set yet; that is left to the caller.
    return {{"ODBCSYSINI", std::string(ZX_ODBCSYSINI_DIR)},
            {"ODBCINSTINI", std::string("odbcinst.ini")},
            {"ODBCINI", dir + "/odbc.ini"}};
}

// A name without a value is removed from the environment, which is different from setting it to an
// empty text.
void ApplyEnvironment(const std::map<std::string, std::optional<std::string>>& env) {
    for (const auto& [name, value] : env) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

Probe::Probe(const std::string& dsn, const std::string& user, const std::string& password) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version must be set before a connection handle is allocated; the driver manager refuses
    // the allocation otherwise.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (!SQL_SUCCEEDED(
            SQLConnect(dbc_, Text(dsn), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS))) {
        // The destructor does not run when a constructor throws, so both handles are freed here,
        // after the reason has been read from the connection.
        const std::string why = Diag(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw std::runtime_error("probe cannot connect to " + dsn + ": " + why);
    }
}

Probe::~Probe() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Stops at the first failure; what ran before it is not taken back. SQL_NO_DATA counts as success,
// as an UPDATE or DELETE may match no row.
void Probe::Exec(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
        SQLHANDLE stmt = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, Text(sql), SQL_NTS);
        const std::string why =
            SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : Diag(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!why.empty()) throw std::runtime_error("probe: " + sql + ": " + why);
    }
}

// Gives the whole result as one text that a test can compare: rows (1, 0) and (2, NULL) become
// "1|0,2|NULL". No rows give an empty text.
std::string Probe::Query(const std::string& sql) {
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, Text(sql), SQL_NTS))) {
        const std::string why = Diag(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw std::runtime_error("probe: " + sql + ": " + why);
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::string rows;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        if (!rows.empty()) rows += ",";
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            // Room for 511 bytes and the NUL. SQLGetData is called once per column, so longer
            // values are cut there.
            char buffer[512] = {};
            SQLLEN indicator = 0;
            SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer,
                       &indicator);
            if (c > 1) rows += "|";
            rows += indicator == SQL_NULL_DATA ? "NULL" : buffer;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}
