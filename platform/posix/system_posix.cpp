#include <fcntl.h>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

bool GuardStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    const bool outputOpen = fcntl(1, F_GETFD) != -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free number: this very fd.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0) close(opened);
    }
    return outputOpen;
}

bool FileAccessByAcl() {
    return false;
}

std::vector<std::string> DataSourceFiles() {
    // unixODBC's own order: ODBCINI or ~/.odbc.ini, then ODBCSYSINI's
    // odbc.ini (Debian's default folder: /etc).
    const auto setting = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0' ? std::string(value) : std::string();
    };
    std::string user = setting("ODBCINI");
    if (user.empty()) {
        const std::string home = setting("HOME");
        if (!home.empty()) user = home + "/.odbc.ini";
    }
    std::vector<std::string> files;
    if (!user.empty()) files.push_back(user);
    const std::string system = setting("ODBCSYSINI");
    files.push_back((system.empty() ? std::string("/etc") : system) + "/odbc.ini");
    return files;
}

std::string DriverLogFolder() {
    return "/tmp/";
}

char FolderSeparator() {
    return '/';
}

std::string DriverTraceFile() {
    return "/tmp/sql.log";
}

std::string DriverFile() {
    // unixODBC's: ODBCINSTINI (a file name) in ODBCSYSINI's folder.
    const auto setting = [](const char* name, const char* otherwise) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr && *value != '\0' ? value : otherwise);
    };
    return setting("ODBCSYSINI", "/etc") + "/" + setting("ODBCINSTINI", "odbcinst.ini");
}

bool StopsAreConsoleEvents() {
    return false;
}

bool ExitCodeKeepsAllBits() {
    return false;
}

void MakeStandardStreamsBinary() {}

MessageLocale UserMessageLocale() {
    return ChooseMessageLocale([](const char* name) -> const char* { return std::getenv(name); });
}

int LastSystemError() {
    return errno;
}

void ClearSystemError() {
    errno = 0;
}

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

bool IsNoSuchFileError(int error) {
    return error == ENOENT || error == ENOTDIR;
}

int DirectoryError() {
    return EISDIR;
}

void FollowLocaleMessages() {
    // The lines are German or English: an English operator reads the C
    // library's own English texts, and the run pays nothing for a locale.
    if (!UserMessageLocale().german) return;
    if (setlocale(LC_MESSAGES, "") == nullptr) return;
    // The texts come in LC_CTYPE's charset, which stays "C" (ASCII, an umlaut
    // a '?'): they are asked for in the charset the locale would have. Read
    // by setting LC_CTYPE for a moment (no thread runs yet): glibc's
    // newlocale keeps a few bytes of every locale it makes.
    const std::string kept = setlocale(LC_CTYPE, nullptr);
    if (setlocale(LC_CTYPE, "") == nullptr) return;
    const std::string codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, kept.c_str());
    bind_textdomain_codeset("libc", codeset.c_str());
}

}  // namespace platform
