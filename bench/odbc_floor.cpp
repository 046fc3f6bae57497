// odbc-floor: only what a run cannot avoid, as the lower bound for the tool:
// an ODBC 3 environment and connection, one connect, one statement, a clean
// goodbye (as the tool says it), exit.
//
// Usage: odbc-floor DSN USER STATEMENT
// The password is read from the file that ODBC_FLOOR_PASSWORD_FILE names
// (none: empty password); it never stands on the command line.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ReadPassword() {
    std::string password;
    const char* path = std::getenv("ODBC_FLOOR_PASSWORD_FILE");
    if (path == nullptr || *path == '\0') return password;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char chunk[256];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) password.append(chunk, got);
        std::fclose(f);
    }
    if (!password.empty() && password.back() == '\n') password.pop_back();
    return password;
}

SQLCHAR* Text(std::string& s) {
    return reinterpret_cast<SQLCHAR*>(s.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: odbc-floor DSN USER STATEMENT\n", stderr);
        return 2;
    }
    std::string dsn = argv[1], user = argv[2], statement = argv[3];
    std::string password = ReadPassword();

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), SQL_IS_INTEGER);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc =
        SQLConnect(dbc, Text(dsn), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS);
    if (rc == SQL_ERROR) return 255;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    rc = SQLExecDirect(stmt, Text(statement), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return 0;
    return rc == SQL_NO_DATA ? 100 : 1;
}
