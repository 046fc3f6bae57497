// Database access through the ODBC 3 driver manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct DiagRecord {
    std::string sqlstate;
    std::string message;
    std::int32_t nativeError = 0;
};

// One connection: its handles are released, and the connection ended, when
// the object goes.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Diagnostic record 1 fetched after the last SQL_ERROR of dbConnect or
    // dbExecute; empty when there was none (or none to fetch). Reset at each call.
    const std::optional<DiagRecord>& LastError() const;

    struct Handles;

private:
    friend int dbConnect(Database&, const std::string&, const std::string&, const std::string&);
    friend int dbExecute(Database&, const std::string&);
    std::unique_ptr<Handles> handles_;
    std::optional<DiagRecord> lastError_;
};

// 0 when connected (anything but SQL_ERROR), -1 otherwise.
int dbConnect(Database& db, const std::string& login, const std::string& password,
              const std::string& dataSourceName);

// Runs the statement text; returns the run status: 0 on success (with or
// without info), the native error after SQL_ERROR (-1 when it is 0), any
// other return code unchanged.
int dbExecute(Database& db, const std::string& statementText);

// One line for operators: SQLSTATE, native error and message, line breaks
// in the message turned into blanks.
std::string FormatDiagLine(const DiagRecord& record);
