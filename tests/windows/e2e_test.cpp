// ZANDOREX.EXE end to end on Windows: the real GetPrivateProfileStringA, the
// CRT's text mode, odbc32 and, under Wine, the host's unixODBC and SQLite
// driver behind it. The data source is named by ZANDOREX_WINE_DSN (set by
// scripts/test-windows); its tables are made here through the same odbc32.
#include <windows.h>
// <windows.h> first: the ODBC headers build on its types.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sysfile/cipher.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

const char kKey[] = "WineKey";
const char kPassword[] = "Geheim-123";

std::string Dsn() {
    const char* dsn = std::getenv("ZANDOREX_WINE_DSN");
    return dsn != nullptr ? dsn : "";
}

// A few statements and one query on the data source, as the test's own client.
class Client {
public:
    Client() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        std::string dsn = Dsn();
        const SQLRETURN rc = SQLConnect(dbc_, reinterpret_cast<SQLCHAR*>(dsn.data()), SQL_NTS,
                                        nullptr, 0, nullptr, 0);
        connected_ = SQL_SUCCEEDED(rc);
    }
    ~Client() {
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    bool connected() const { return connected_; }

    bool Exec(std::string sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return SQL_SUCCEEDED(rc);
    }

    // The first column of the first row, or "<none>".
    std::string One(std::string sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        std::string value = "<none>";
        char buf[256];
        SQLLEN len = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(st)) &&
            SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &len))) {
            value = len == SQL_NULL_DATA ? "<null>" : buf;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return value;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// What the C runtime's text mode writes to a pipe for text.
std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string SystemFile(const std::string& dsn) {
    // CR LF line ends, as Windows editors write them: text mode must drop the CR.
    std::string text;
    int n = 0;
    for (auto [name, value] : {std::pair{"DATABASE", dsn},
                               {"LOGIN", std::string("zx")},
                               {"PASS", std::string(kPassword)},
                               {"DB_SYSTEM", std::string("SQLITE")}}) {
        text += ";KV;\r\n" + std::to_string(++n) + ";" + name + ";" +
                sysfile::Cipher(kKey).Encrypt(value) + "\r\n";
    }
    return text;
}

class WindowsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Dsn().empty())
            << "ZANDOREX_WINE_DSN names no data source (run scripts/test-windows)";
        ASSERT_TRUE(db_.connected()) << "cannot connect to " << Dsn();
        ASSERT_TRUE(db_.Exec("DROP TABLE IF EXISTS T"));
        ASSERT_TRUE(db_.Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, S TEXT NOT NULL)"));
        ASSERT_TRUE(db_.Exec("INSERT INTO T VALUES (815, 'neu')"));
        keyFile_ = dir_.Write("zx.key", kKey);
        dir_.Write("sys.ini", SystemFile(Dsn()));
        dir_.Write("ZANDOREX.SQLITE.INI",
                   "[SetStatus]\r\n"
                   "SQL001 = UPDATE T SET S = '$parm02'\r\n"
                   "SQL002=\"WHERE ID = $parm01 AND S <> '" +
                       std::string(100, 'x') +
                       "'\"\r\n"
                       "[Broken]\r\nSQL001=UPDATE T SET S = NULL WHERE ID = $parm01\r\n");
    }

    ProcessResult Run(const std::vector<std::string>& args) {
        return RunProcess(ZandorexPath(), args, InDir(keyFile_));
    }

    ProcessOptions InDir(const std::string& keyFile) const {
        ProcessOptions options;
        options.cwd = dir_.path();
        options.env["ZANDOREX_KEY_FILE"] = keyFile;
        return options;
    }

    TempDir dir_;
    Client db_;
    std::string keyFile_;
};

TEST_F(WindowsEndToEnd, UpdateRunsSilentlyAndChangesTheRow) {
    const ProcessResult r = Run({"SETSTATUS", "sys.ini", "815", "fertig"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "fertig");
}

TEST_F(WindowsEndToEnd, TraceShowsTheStatementAndNeverThePassword) {
    const ProcessResult r = Run({"SetStatus", "sys.ini", "815", "/D", "fertig"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string statement =
        " UPDATE T SET S = 'fertig' WHERE ID = 815 AND S <> '" + std::string(100, 'x') + "'";
    EXPECT_NE(r.out.find(Crlf("  DbSys    = 'SQLITE'\n  DbName   = '" + Dsn() + "'\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(Crlf("\nSQL-Statement modifiziert:\n'" + statement + "'\n\n")),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(Crlf("\n SQL-Fehler : 0\n"))) << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    EXPECT_EQ(r.err.find(kPassword), std::string::npos);
}

TEST_F(WindowsEndToEnd, OutcomesAsExitCodes) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"SETSTATUS", "sys.ini", "999", "x"}, 100},  // no row matched
        {{"BROKEN", "sys.ini", "815"}, 19},           // NOT NULL: the driver's native error
        {{"NOSUCHSECTION", "sys.ini", "815"}, 3},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << "\n" << r.out << r.err;
    }
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "neu");
}

TEST_F(WindowsEndToEnd, RefusedConnectionKeepsAll32Bits) {
    dir_.Write("other.ini", SystemFile("ZX_NO_SUCH_DSN"));
    const ProcessResult r = Run({"SETSTATUS", "other.ini", "815", "x"});
    EXPECT_EQ(r.exitCode, -1);  // 0xFFFFFFFF: Windows is not cut to 8 bits
    EXPECT_EQ(r.out, Crlf("dbConnect_Status: -1\n"));
}

TEST_F(WindowsEndToEnd, KeyFileBesideTheExecutableWhenNoneIsSet) {
    const std::string exe = dir_.path() + "\\bin\\ZANDOREX.EXE";
    std::filesystem::create_directory(dir_.path() + "\\bin");
    std::filesystem::copy_file(ZandorexPath(), exe);
    dir_.Write("bin\\ZANDOREX.KEY", kKey);
    const ProcessResult r = RunProcess(exe, {"SETSTATUS", "sys.ini", "815", "beside"}, InDir(""));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "beside");
}

TEST_F(WindowsEndToEnd, SealWritesWhatTheToolReads) {
    ProcessOptions options = InDir(keyFile_);
    options.input = "SQLITE\r\n";
    const ProcessResult r = RunProcess(SealPath(), {}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Crlf(sysfile::Cipher(kKey).Encrypt("SQLITE") + "\n"));
}

}  // namespace
