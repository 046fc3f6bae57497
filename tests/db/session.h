// A connection as the tests drive it: the run status of each call, as the
// run sequence derives it, and the diagnostic record the last call left.
#pragma once

#include <optional>
#include <string>

#include "app/status.h"
#include "db/odbc.h"

struct Session {
    db::Connection connection;
    std::optional<db::Diagnostic> lastError;

    const std::optional<db::Diagnostic>& LastError() const { return lastError; }
};

// 0 when connected, -1 when refused.
inline int Connect(Session& s, const std::string& login, const std::string& password,
                   const std::string& dataSourceName) {
    const db::Result r =
        s.connection.Connect(dataSourceName.c_str(), login.c_str(), password.c_str());
    s.lastError = r.diagnostic;
    return r.outcome == db::Outcome::kError ? app::kStatusFailed : app::kStatusSuccess;
}

inline int Execute(Session& s, const std::string& statement) {
    const db::Result r = s.connection.Execute(statement);
    s.lastError = r.diagnostic;
    return app::StatementStatus(r);
}
