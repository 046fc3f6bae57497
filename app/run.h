// The run sequence: one statement, one pass, one status.
#pragma once

#include <cstdio>

namespace app {

// Runs the whole job and returns the run status (the exit code before the
// host's mapping). Trace and results go to out, operator diagnostics to err.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace app
