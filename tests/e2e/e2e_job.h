// One run of the built zandorex as a caller would set it up: a working folder
// with the statement file, a system file written with zandorex-seal, a key
// file of mode 0600 and the tests' own ODBC configuration.
#pragma once

#include <string>
#include <vector>

#include "tests/db/odbc_test_env.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

struct Connection {
    std::string dbSys;
    std::string dsn;
    std::string login;
    std::string password;
};

class Job {
public:
    explicit Job(const std::vector<ServerInfo>& servers = {});

    const std::string& dir() const { return dir_.path(); }
    // The system file sys.ini with the four records, values sealed.
    void WriteSystemFile(const Connection& c);
    // ZANDOREX.<dbSys>.INI with the given contents.
    void WriteStatementFile(const std::string& dbSys, const std::string& contents);
    // zandorex with these arguments, in the folder.
    ProcessResult Run(const std::vector<std::string>& args) const;
    // zandorex-check with these arguments, in the folder.
    ProcessResult Check(const std::vector<std::string>& args) const;
    // The value text of plain under the job's key.
    std::string Seal(const std::string& plain) const;
    // Writes bytes to name in the folder; returns the full path.
    std::string Write(const std::string& name, const std::string& bytes, int mode = 0644) const {
        return dir_.Write(name, bytes, mode);
    }

    ProcessOptions options;  // cwd and environment of every program run

private:
    TempDir dir_;
};

// The DB-Informationen block that /D prints.
std::string DbInfoBlock(const Connection& c);
