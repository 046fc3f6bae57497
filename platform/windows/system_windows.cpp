#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/system.h"

namespace platform {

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

// No error dialog that keeps the process (and its secrets) waiting, and no
// heap in a crash report. WerSetFlags is looked up: older systems lack it.
void HardenProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    constexpr DWORD kNoHeap = 0x1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
    constexpr DWORD kNoUi = 0x20;   // WER_FAULT_REPORTING_NO_UI
    using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
    if (const HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
        if (const auto set = reinterpret_cast<WerSetFlagsFn>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags"))))
            set(kNoHeap | kNoUi);
    }
}

// Windows hands out handles, not the lowest free number: a file opened later
// can never stand in for a missing standard stream.
// A closed standard output fails each write here already.
bool GuardStandardStreams() {
    return true;
}

bool FileAccessByAcl() {
    return true;
}

bool ExitCodeKeepsAllBits() {
    return true;
}

void MakeStandardStreamsBinary() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool UserSpeaksGerman() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

}  // namespace platform
