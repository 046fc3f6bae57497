// Database access through the ODBC 3 driver manager: one connection, one
// statement, and what the driver said about them. What that means for the
// caller is decided by the run sequence, not here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace db {

// Diagnostic record 1 of a handle.
struct Diagnostic {
    std::string sqlstate;
    std::string message;
    std::int32_t nativeError = 0;
};

enum class Outcome {
    kSuccess,  // SQL_SUCCESS or SQL_SUCCESS_WITH_INFO
    kNoData,   // SQL_NO_DATA: the statement matched no row
    kError,    // SQL_ERROR, or a handle that could not be had
    kOther,    // any other return code, in returnCode
};

struct Result {
    Outcome outcome = Outcome::kSuccess;
    int returnCode = 0;                    // the ODBC return code, sign-extended
    std::optional<Diagnostic> diagnostic;  // after SQL_ERROR, when the driver had a record
    // The results of a batch that came back before the one reported here
    // (a failure or an unusual code); 0 for a single statement.
    std::size_t earlierResults = 0;
    // The text went to the database for execution (SQLExecDirect or
    // SQLExecute was called); a failure before that applied nothing.
    bool sent = false;
    // The markers the driver found in the prepared text, where they were not
    // as many as the values to bind; then nothing was executed.
    std::optional<std::size_t> driverMarkers = std::nullopt;
    // The rows the results touched, as SQLRowCount gave them; -1 unknown.
    long long rowCount = -1;
};

// ODBC's longest data source name (SQL_MAX_DSN_LENGTH).
inline constexpr std::size_t kMaxDataSourceNameChars = 32;

// The largest timeout, in seconds, that every driver can take: psqlODBC
// sends the query timeout as milliseconds in a 32-bit integer.
inline constexpr long kMaxDriverTimeoutSeconds = 2147483;

// The handles are freed, and a connection ended, when the object goes.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // kError when the driver manager or the driver refused; every other
    // code of SQLConnect counts as connected. A second call ends the first
    // connection.
    // The texts are passed to the driver as they are, terminated.
    // timeoutSeconds: the login timeout, for the drivers that have one; 0: none.
    // Timeouts beyond kMaxDriverTimeoutSeconds are handed over as that.
    Result Connect(const char* dataSourceName, const char* login, const char* password,
                   long timeoutSeconds = 0);

    // The database's product name as the driver gives it (SQL_DBMS_NAME);
    // empty when it gives none.
    std::string DbmsName() const;

    // Runs the text on a fresh statement handle and walks every result of a
    // batch: the outcome is that of the first failure; else no data when
    // every statement matched no row (after the first, a row count of 0 says
    // so), else success. Without values the text runs directly. With values
    // it is prepared first, and executed only when the driver finds as many
    // markers in it as there are values (else kError with driverMarkers);
    // each value is bound, in order, to one '?' as a text input parameter.
    // The values must outlive the call. The handle lives until the next
    // Execute or the end of the connection. timeoutSeconds: the query
    // timeout, for the drivers that have one; 0: none.
    Result Execute(const std::string& statement, std::span<const std::string_view> boundValues = {},
                   long timeoutSeconds = 0);

    // Asks the driver to stop the statement that Execute is running; does
    // nothing between driver calls. Called from another thread while Execute
    // runs; never while the connection ends.
    void Cancel();

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

}  // namespace db
