// The tests' own ODBC configuration and a small client to set up and inspect
// the test databases through the real drivers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Data source names in the odbc.ini that WriteOdbcIni writes.
inline constexpr const char* kSqliteDsn = "zandorex_sqlite";
inline constexpr const char* kFakeDsn = "zandorex_fake";

// A server started by scripts/dbserver for the test suite.
struct ServerInfo {
    std::string dsn;
    std::string user;
    std::string password;
    std::string odbcIniSection;  // the section that names the server
    std::string dir;             // the folder of scripts/dbserver
};

// "postgres" or "mariadb"; the test fails when the server is not running.
ServerInfo LoadServer(const std::string& kind);

// Writes dir/odbc.ini with the SQLite data source (database dir/test.db),
// the fake driver's data source and the given servers' sections. Returns the
// environment that points unixODBC at it and at the tests' odbcinst.ini.
std::map<std::string, std::optional<std::string>> WriteOdbcIni(
    const std::string& dir, const std::vector<ServerInfo>& servers = {});

// Puts that environment into this process (for in-process tests).
void ApplyEnvironment(const std::map<std::string, std::optional<std::string>>& env);

// A plain ODBC client, independent of the code under test.
class Probe {
public:
    Probe(const std::string& dsn, const std::string& user, const std::string& password);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Runs each statement; throws with the driver's message on failure.
    void Exec(const std::vector<std::string>& statements);
    // The rows of a query, each row's columns joined by '|', rows by ','.
    std::string Query(const std::string& sql);

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
};
