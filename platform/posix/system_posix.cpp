#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

#ifndef ZANDOREX_DEFAULT_KEY_FILE
#error "ZANDOREX_DEFAULT_KEY_FILE must be set by the build"
#endif

namespace platform {

std::string StatementFilePath(std::string_view dbSys) {
    std::string path = "./ZANDOREX.";
    path.append(dbSys);
    path.append(".INI");
    return path;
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
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free number: this very fd.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0) close(opened);
    }
}

}  // namespace platform
