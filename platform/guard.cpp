/*
 * Ends the process without running destructors or atexit handlers.
 */
#include "platform/guard.h"

#include <cstdlib>

namespace platform {

void ExitAtOnce(int exitCode) {
    std::_Exit(exitCode);
}

}  // namespace platform
