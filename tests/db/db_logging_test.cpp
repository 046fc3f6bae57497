// Which driver logging the reader finds on, which file each writes and
// whether the password is in it; once through psqlODBC itself, to hold the
// reader to what the driver really writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/logging.h"
#include "db/odbc.h"
#include "tests/db/odbc_test_env.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kPsqlodbcw = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// Points the driver manager at an odbc.ini with one data source "dsn" and
// the given odbcinst.ini; each call its own folder, as unixODBC keeps what
// it read of a file it has seen.
void UseIni(const TempDir& dir, const std::string& dataSource, const std::string& odbcinst) {
    dir.Write("odbc.ini", "[dsn]\n" + dataSource);
    dir.Write("odbcinst.ini", odbcinst);
    ApplyEnvironment({{"ODBCSYSINI", dir.path()},
                      {"ODBCINSTINI", std::string("odbcinst.ini")},
                      {"ODBCINI", dir.path() + "/odbc.ini"}});
}

std::string Describe(const std::vector<db::LoggingSetting>& settings) {
    std::string out;
    for (const db::LoggingSetting& s : settings) {
        out += s.file + " [" + s.section + "] " + s.key + " -> " + s.logFile +
               (s.writesPassword ? " password" : "") + ";";
    }
    return out;
}

// unixODBC keeps what it read of "odbc.ini" for the process, whatever
// ODBCINI says by then: each case reads in a process of its own.
template <typename Reader>
std::string InChild(Reader reader) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text = reader();
        const ssize_t written = write(fds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(child failed)";
}

TEST(LoggingSettings, EachSettingNamesItsFileAndWhetherThePasswordIsInIt) {
    const std::string pg = std::string("Driver = ") + kPsqlodbcw + "\n";
    struct Case {
        const char* name;
        std::string dataSource;
        std::string odbcinst;
        std::string found;
    };
    const Case cases[] = {
        {"nothing on", pg + "Debug = 0\nCommLog = 0\n", "[ODBC]\nTrace = No\n", ""},
        {"Debug on the data source", pg + "Debug = 1\n", "",
         "odbc.ini [dsn] Debug -> /tmp/mylog_<program><user><pid>.log password;"},
        {"CommLog on the data source", pg + "CommLog = 2\n", "",
         "odbc.ini [dsn] CommLog -> /tmp/psqlodbc_<program><user><pid>.log password;"},
        // psqlODBC reads its library's section, not the one Driver= names;
        // the data source's 0 does not override it.
        {"Debug on the driver", "Driver = PG\nDebug = 0\n",
         std::string("[PG]\nDriver = ") + kPsqlodbcw +
             "\nDebug = 1\n\n[PostgreSQL Unicode]\nDebug = 1\nLogdir = /var/log/pg\n",
         "odbcinst.ini [PostgreSQL Unicode] Debug -> /var/log/pg/mylog_<program><user><pid>.log;"},
        {"the ANSI driver", "Driver = /usr/lib/odbc/psqlodbca.so\n",
         "[PostgreSQL Unicode]\nCommLog = 1\n\n[PostgreSQL ANSI]\nCommLog = 1\n",
         "odbcinst.ini [PostgreSQL ANSI] CommLog -> /tmp/psqlodbc_<program><user><pid>.log;"},
        {"Trace", pg, "[ODBC]\nTrace = Yes\nTraceFile = /var/tmp/odbc.trace\n",
         "odbcinst.ini [ODBC] Trace -> /var/tmp/odbc.trace;"},
        {"Trace to its default file", pg, "[ODBC]\nTrace = on\n",
         "odbcinst.ini [ODBC] Trace -> /tmp/sql.log;"},
        // No driver known to read it: named, no file, no password.
        {"CommLog on another driver", "Driver = /usr/lib/odbc/libsqlite3odbc.so\nCommLog = 1\n", "",
         "odbc.ini [dsn] CommLog -> ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UseIni(dir, c.dataSource, c.odbcinst);
        EXPECT_EQ(InChild([] { return Describe(db::LoggingSettingsOn("dsn")); }), c.found);
    }
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// psqlODBC as it is: the data source's Debug writes the password, the
// driver's CommLog a file without it, each where the reader says.
TEST(PsqlodbcLogging, TheFilesTheReaderNamesHoldThePasswordWhereItSaysSo) {
    const ServerInfo server = LoadServer("postgres");
    TempDir dir;
    const std::string section = server.odbcIniSection.substr(server.odbcIniSection.find('\n') + 1);
    UseIni(dir, section + "Debug = 1\n",
           "[PostgreSQL Unicode]\nCommLog = 1\nLogdir = " + dir.path() + "\n");
    const std::vector<db::LoggingSetting> on = db::LoggingSettingsOn("dsn");
    ASSERT_EQ(Describe(on), "odbc.ini [dsn] Debug -> " + dir.path() +
                                "/mylog_<program><user><pid>.log password;odbcinst.ini [PostgreSQL "
                                "Unicode] CommLog -> " +
                                dir.path() + "/psqlodbc_<program><user><pid>.log;");
    {
        db::Connection connection;
        ASSERT_EQ(connection.Connect("dsn", server.user.c_str(), server.password.c_str()).outcome,
                  db::Outcome::kSuccess);
    }
    const std::string pid = std::to_string(getpid());
    for (const db::LoggingSetting& setting : on) {
        SCOPED_TRACE(setting.key);
        const std::string prefix = setting.logFile.substr(0, setting.logFile.find("<program>"));
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string path = entry.path().string();
            if (!path.starts_with(prefix) || !path.ends_with(pid + ".log")) continue;
            ++found;
            EXPECT_EQ(ReadAll(entry.path()).find("password='" + server.password + "'") !=
                          std::string::npos,
                      setting.writesPassword)
                << path;
        }
        EXPECT_EQ(found, 1) << setting.logFile;
    }
}

}  // namespace
