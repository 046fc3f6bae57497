// The run sequence: one statement, one pass, one status.
#pragma once

#include <cstdio>

#include "app/guard.h"

namespace app {

// Runs the whole job and returns the run status (the exit code before the
// host's mapping). Trace and results go to out, operator diagnostics to err.
// The deadline is guard's; ZANDOREX_TIMEOUT is checked here for its message.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, Guard& guard);

}  // namespace app
