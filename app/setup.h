// The set-up of a run, shared by zandorex and zandorex-check: the key, the
// system file and its four lookups, the connection, the statement. Each step
// returns what it found; the run prints the causes under /D and goes on to
// execute, the check prints every finding and stops before the statement.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/odbc.h"
#include "statement/statement.h"
#include "sysfile/sysfile.h"

namespace app {

struct Finding {
    bool passed = false;
    std::string checkLine;   // as zandorex-check prints it
    std::string runLine;     // as a run prints it on standard error; empty: not at all
    bool runAlways = false;  // the run prints it without /D too
};

enum class ValuesRead {
    kRead,
    kNoSystemFile,  // the values stay empty: a run goes on, as with a file that holds none
    kKeyRefused,    // nothing can be decrypted
};

class SetUp {
public:
    explicit SetUp(std::string systemFile) : systemFile_(std::move(systemFile)) {}

    // The key, the system file and the four lookups into Values().
    ValuesRead ReadValues();
    sysfile::ConnectionValues& Values() { return values_; }

    // Connects with the values; the password is cleared either way.
    db::Result Connect(db::Connection& connection, long timeoutSeconds);

    // The statement of the section for the looked-up DB_SYSTEM; its text is
    // none when there is no statement.
    statement::StatementRead ReadStatement(const std::string& section);

    // Everything found so far, in order; TakeNew gives what came since its
    // last call.
    const std::vector<Finding>& Findings() const { return findings_; }
    std::vector<Finding> TakeNew();

private:
    void Pass(std::string checkLine);
    void Fail(std::string checkLine, std::string runLine = {});
    void Lookup(std::string_view name, const platform::SecretString& value,
                const sysfile::RecordSource& source, bool isPassword);

    std::string systemFile_;
    sysfile::ConnectionValues values_;
    std::vector<Finding> findings_;
    std::size_t taken_ = 0;
};

}  // namespace app
