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

}  // namespace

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

int StatementStatus(const db::Result& result, int stopStatus, bool batch) {
    switch (result.outcome) {
        case db::Outcome::kSuccess:
            return kStatusSuccess;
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
