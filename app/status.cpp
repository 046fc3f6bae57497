#include "app/status.h"

#include "platform/system.h"

namespace app {
namespace {

// The statuses that say something without the database's words: a failure
// must never read as one of them.
bool Reserved(int status) {
    return status == kStatusSuccess || status == kStatusNoRow || IsStopStatus(status) ||
           status == kShellCannotExecute || status == kShellNotFound;
}

// The database's count of a whole text: DDL changes no row either, so it
// says no row only of searched changes.
bool CountedNoRow(long long counted, std::span<const StatementKind> kinds) {
    bool changes = false;
    for (const StatementKind kind : kinds) {
        if (kind == StatementKind::kControl) continue;
        if (kind != StatementKind::kSearchedChange) return false;
        changes = true;
    }
    return changes && counted == 0;
}

bool MatchedNoRow(const db::Result& result, std::span<const StatementKind> kinds,
                  std::optional<long long> counted) {
    if (counted && result.results.size() < kinds.size()) return CountedNoRow(*counted, kinds);
    if (kinds.empty() || result.results.size() != kinds.size()) return false;
    bool changes = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == StatementKind::kControl) continue;
        changes = true;
        const db::Result::Rows& rows = result.results[i];
        // A success with 0 rows is no row only for a searched change: DDL
        // counts 0 too, and it did what it was sent for.
        const bool none =
            rows.noData || (rows.count == 0 && kinds[i] == StatementKind::kSearchedChange);
        if (!none) return false;
    }
    return changes;
}

}  // namespace

long long RowsAffected(const db::Result& result, std::size_t statements,
                       std::optional<long long> counted) {
    if (result.results.size() >= statements) return result.rowCount;
    return counted.value_or(-1);
}

bool IsStopStatus(int status) {
    switch (status) {
        case kStatusDeadline:
        case kStatusUnknown:
        case kStatusHangUp:
        case kStatusInterrupt:
        case kStatusTerminate:
            return true;
        default:
            return false;
    }
}

bool LostAfterSending(const db::Result& result) {
    return result.outcome == db::Outcome::kError && result.sent && result.diagnostic &&
           result.diagnostic->sqlstate.starts_with("08");
}

int StatementStatus(const db::Result& result, int stopStatus, bool batch,
                    std::span<const StatementKind> kinds, std::optional<long long> counted) {
    switch (result.outcome) {
        case db::Outcome::kSuccess:
            return MatchedNoRow(result, kinds, counted) ? kStatusNoRow : kStatusSuccess;
        case db::Outcome::kNoData:
            return kStatusNoRow;
        case db::Outcome::kError:
            if (LostAfterSending(result)) return kStatusUnknown;
            // A failure after a stop request is the stop taking effect: not
            // applied, unless a batch was stopped (a driver may run its parts
            // inside one call, so that no earlier result shows).
            if (stopStatus != 0)
                return batch || result.earlierResults != 0 ? kStatusUnknown : stopStatus;
            // No record, or one without a native error: -1. A native error
            // that reads as one of the tool's own statuses: -1 too, the
            // trace shows it.
            if (result.diagnostic && result.diagnostic->nativeError != 0 &&
                !Reserved(result.diagnostic->nativeError))
                return result.diagnostic->nativeError;
            return kStatusFailed;
        case db::Outcome::kOther:
            if (stopStatus != 0 && batch) return kStatusUnknown;
            // Said of a call that is not asynchronous: the driver's fault,
            // and the statement may have run.
            if (db::SaidStillExecuting(result)) return kStatusUnknown;
            break;
    }
    return result.returnCode;
}

int ExitCode(int status) {
    // A negative status keeps its low 8 bits everywhere: `if errorlevel 1`
    // tests "at least 1", and -1 must not pass as success.
    if (platform::ExitCodeKeepsAllBits() && status >= 0) return status;
    const int low = status & 0xff;
    if (low != status && Reserved(low)) return kExitStandIn;
    return low;
}

}  // namespace app
