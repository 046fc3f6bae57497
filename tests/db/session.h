// A connection as the tests drive it: the run status of each call, as the
// run sequence derives it, and the diagnostic record the last call left.
#pragma once

#include <optional>
#include <string>

#include "app/setup.h"
#include "app/status.h"
#include "db/odbc.h"
#include "statement/lexer.h"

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

// The database's verdict as zandorex-check asks for it: the text read the
// way its database reads it.
inline db::Verdict Compile(Session& s, const std::string& statement, std::size_t markers,
                           std::size_t statements = 1) {
    const statement::Dialect dialect = statement::DialectOfDbms(s.connection.DbmsName());
    return s.connection.Compile(statement, markers,
                                app::TextFactsOf(statement, statements, dialect));
}

inline int Execute(Session& s, const std::string& statement) {
    const db::Result r = s.connection.Execute(statement);
    s.lastError = r.diagnostic;
    return app::StatementStatus(r);
}
