// The run sequence: one statement, one pass, one status.
#pragma once

#include <cstdio>

#include "app/cmdline.h"
#include "app/guard.h"

namespace app {

// Runs the whole job and returns the run status (the exit code before the
// host's mapping). Trace and results go to out, operator diagnostics to err.
// The deadline is guard's, from timeout; a bad setting is refused here, with
// its message, after the calls that need none (--help, a wrong count).
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, Guard& guard,
        const TimeoutSetting& timeout = ReadTimeoutSetting());

}  // namespace app
