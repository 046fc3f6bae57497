#include "db/logging.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/odbcinst_headers.h"
#include "platform/system.h"

namespace db {
namespace {

std::string Read(const std::string& section, const char* key, const char* file) {
    std::array<char, 256> value{};
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", value.data(),
                                             static_cast<int>(value.size()), file);
    return n > 0 ? std::string(value.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string Lower(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// psqlODBC takes a number, unixODBC yes/on/true/1.
bool IsOn(const std::string& text) {
    const std::string value = Lower(text);
    if (value.empty()) return false;
    if (value == "yes" || value == "on" || value == "true") return true;
    return std::isdigit(static_cast<unsigned char>(value[0])) != 0 &&
           value.find_first_not_of("0") != std::string::npos;
}

std::string BaseName(const std::string& path) {
    return Lower(path.substr(path.find_last_of("/\\") + 1));
}

// The file names the drivers ship under (libmaodbc.so, maodbc.dll,
// psqlodbcw.so, psqlodbc35w.dll, libsqlite3odbc.so, sqlite3odbc.dll), and
// the names they are installed as ("PostgreSQL Unicode", "MariaDB ODBC 3.1
// Driver", "SQLite3"): a name that holds none is not guessed at.
std::string DbmsOfName(const std::string& name, bool library) {
    const auto holds = [&name](std::string_view part) {
        return name.find(part) != std::string::npos;
    };
    if (library) {
        if (holds("psqlodbc")) return "PostgreSQL";
        if (holds("maodbc")) return "MariaDB";
        if (holds("myodbc")) return "MySQL";
        if (holds("sqlite") && holds("odbc")) return "SQLite";
        return {};
    }
    if (holds("postgres")) return "PostgreSQL";
    if (holds("mariadb")) return "MariaDB";
    if (holds("mysql")) return "MySQL";
    if (holds("sqlite")) return "SQLite";
    return {};
}

// The odbcinst.ini section psqlODBC reads its own settings from, by its
// library's name (psqlodbcw.so, psqlodbc35w.dll: Unicode; ...a: ANSI);
// empty for any other driver.
std::string PsqlodbcSection(const std::string& library) {
    std::string name = BaseName(library);
    if (!name.starts_with("psqlodbc")) return {};
    name = name.substr(0, name.find('.'));
    if (name.ends_with('w')) return "PostgreSQL Unicode";
    if (name.ends_with('a')) return "PostgreSQL ANSI";
    return {};
}

}  // namespace

bool IsLibraryPath(const std::string& driver) {
    return driver.find('/') != std::string::npos || driver.find('\\') != std::string::npos;
}

DataSourceDriver DriverOf(const std::string& dataSource) {
    DataSourceDriver found;
    if (dataSource.empty()) return found;
    found.driver = Read(dataSource, "Driver", "odbc.ini");
    if (found.driver.empty()) return found;
    const bool path = IsLibraryPath(found.driver);
    found.library = path ? found.driver : Read(found.driver, "Driver", "odbcinst.ini");
    // On Windows Driver= is the library's path; the driver's name stands in
    // [ODBC Data Sources].
    const std::string name =
        path ? Read("ODBC Data Sources", dataSource.c_str(), "odbc.ini") : found.driver;
    found.dbmsName = DbmsOfName(BaseName(found.library), true);
    if (found.dbmsName.empty()) found.dbmsName = DbmsOfName(Lower(name), false);
    return found;
}

std::vector<LoggingSetting> LoggingSettingsOn(const std::string& dataSource) {
    std::vector<LoggingSetting> on;
    if (dataSource.empty()) return on;
    const DataSourceDriver resolved = DriverOf(dataSource);
    const std::string& driver = resolved.driver;
    const std::string& library = resolved.library;
    const std::string psqlodbc = PsqlodbcSection(library);
    const auto probe = [&on](const std::string& section, const char* key, const char* file,
                             std::string logFile, bool writesPassword) {
        if (!section.empty() && IsOn(Read(section, key, file)))
            on.push_back({file, section, key, std::move(logFile), writesPassword});
    };
    if (!psqlodbc.empty()) {
        std::string folder = Read(psqlodbc, "Logdir", "odbcinst.ini");
        if (folder.empty()) folder = platform::DriverLogFolder();
        if (!folder.ends_with('/') && !folder.ends_with('\\'))
            folder += platform::FolderSeparator();
        const auto file = [&folder](std::string_view prefix) {
            return folder + std::string(prefix) + "<program><user><pid>.log";
        };
        for (const auto& [section, ini] :
             {std::pair{dataSource, "odbc.ini"}, std::pair{psqlodbc, "odbcinst.ini"}}) {
            // Only a connection's own setting logs while it connects.
            const bool password = std::string_view(ini) == "odbc.ini";
            probe(section, "CommLog", ini, file("psqlodbc_"), password);
            probe(section, "Debug", ini, file("mylog_"), password);
        }
    } else {
        // No driver known to read them; they are still named, as a driver
        // of that name may.
        for (const char* key : {"CommLog", "Debug"}) probe(dataSource, key, "odbc.ini", "", false);
        // A Driver= that is a library path has no section of its own.
        if (!IsLibraryPath(driver)) {
            for (const char* key : {"CommLog", "Debug"})
                probe(driver, key, "odbcinst.ini", "", false);
        }
    }
    std::string trace = Read("ODBC", "TraceFile", "odbcinst.ini");
    probe("ODBC", "Trace", "odbcinst.ini", trace.empty() ? platform::DriverTraceFile() : trace,
          false);
    return on;
}

}  // namespace db
