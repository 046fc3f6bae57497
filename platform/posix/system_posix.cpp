#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <csignal>

#include "platform/system.h"

#ifndef ZANDOREX_DEFAULT_KEY_FILE
#error "ZANDOREX_DEFAULT_KEY_FILE must be set by the build"
#endif

namespace platform {

std::string DefaultKeyFilePath() {
    return ZANDOREX_DEFAULT_KEY_FILE;
}

void HardenProcess() {
    // Neither call can fail with these arguments; there is nothing to do if one did.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifdef __linux__
    // Also makes /proc/PID belong to root and refuses ptrace to the same user.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void GuardStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free number: this very fd.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0) close(opened);
    }
}

bool FileAccessByAcl() {
    return false;
}

bool ExitCodeKeepsAllBits() {
    return false;
}

void MakeStandardStreamsBinary() {}

}  // namespace platform
