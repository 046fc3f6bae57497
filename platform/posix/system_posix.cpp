#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "platform/system.h"

#ifndef ZANDOREX_DEFAULT_KEY_FILE
#error "ZANDOREX_DEFAULT_KEY_FILE must be set by the build"
#endif

namespace platform {

int ProcessExitCode(int runStatus) {
    const int low = runStatus & 0xff;
    if (runStatus != 0 && low == 0) return 255;
    if (runStatus != 100 && low == 100) return 255;
    return low;
}

std::string DefaultKeyFilePath() {
    return ZANDOREX_DEFAULT_KEY_FILE;
}

bool GrantsOthersAccess(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IRWXO) != 0;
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

}  // namespace platform
