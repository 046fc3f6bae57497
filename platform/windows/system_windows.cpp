#include <windows.h>

#include "platform/system.h"

namespace platform {

std::string StatementFilePath(std::string_view dbSys) {
    std::string path = ".\\ZANDOREX.";
    path.append(dbSys);
    path.append(".INI");
    return path;
}

std::string DefaultKeyFilePath() {
    // The key file lives beside the executable, wherever it was started from.
    std::string exe(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return {};  // no name to stand beside: let the key read fail loudly
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);  // cut to fit: try again with more room
    }
    const std::size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "ZANDOREX.KEY";
}

// No POSIX modes here; ACLs are the administrator's business.
bool GrantsOthersAccess(const std::string&) {
    return false;
}

// Windows hands out handles, not the lowest free number: a file opened later
// can never stand in for a missing standard stream.
void GuardStandardStreams() {}

}  // namespace platform
