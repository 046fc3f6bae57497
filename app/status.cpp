#include "app/status.h"

namespace app {

int StatementStatus(const db::Result& result) {
    switch (result.outcome) {
        case db::Outcome::kSuccess:
            return kStatusSuccess;
        case db::Outcome::kNoData:
            return kStatusNoRow;
        case db::Outcome::kError:
            // No record, or one without a native error: -1. A native error
            // of 100 would read as "no row": -1 too, the trace shows it.
            if (result.diagnostic && result.diagnostic->nativeError != 0 &&
                result.diagnostic->nativeError != kStatusNoRow)
                return result.diagnostic->nativeError;
            return kStatusFailed;
        case db::Outcome::kOther:
            break;
    }
    return result.returnCode;
}

int ExitCode(int status) {
#ifdef _WIN32
    return status;
#else
    const int low = status & 0xff;
    if (status != kStatusSuccess && low == kStatusSuccess) return kExitStandIn;
    if (status != kStatusNoRow && low == kStatusNoRow) return kExitStandIn;
    return low;
#endif
}

}  // namespace app
