/* odbc-floor: only what a run cannot avoid, as the lower bound for the tool:
 * an ODBC 3 environment and connection, one connect, one statement, a clean
 * goodbye, exit. Plain C, so that the loader has no C++ runtime to resolve:
 * what the tool costs beyond this is its own.
 *
 * Usage: odbc-floor DSN USER STATEMENT
 * The password is read from the file that ODBC_FLOOR_PASSWORD_FILE names
 * (none: empty password); it never stands on the command line. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Longer passwords than this do not occur in a benchmark. */
static char password[4096];

static void ReadPassword(void) {
    const char* path = getenv("ODBC_FLOOR_PASSWORD_FILE");
    if (path == NULL || *path == '\0') return;
    FILE* f = fopen(path, "rb");
    if (f == NULL) return;
    size_t got = fread(password, 1, sizeof password - 1, f);
    fclose(f);
    password[got] = '\0';
    if (got > 0 && password[got - 1] == '\n') password[got - 1] = '\0';
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: odbc-floor DSN USER STATEMENT\n", stderr);
        return 2;
    }
    ReadPassword();

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)SQL_OV_ODBC3, SQL_IS_INTEGER);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)argv[1], SQL_NTS, (SQLCHAR*)argv[2], SQL_NTS,
                              (SQLCHAR*)password, SQL_NTS);
    if (rc == SQL_ERROR) return 255;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    rc = SQLExecDirect(stmt, (SQLCHAR*)argv[3], SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    memset(password, 0, sizeof password);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return 0;
    return rc == SQL_NO_DATA ? 100 : 1;
}
