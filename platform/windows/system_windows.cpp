#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

std::vector<std::string> DataSourceFiles() {
    return {};
}

// psqlODBC's own default on Windows: the root of drive C.
std::string DriverLogFolder() {
    return "C:\\";
}

char FolderSeparator() {
    return '\\';
}

std::string DriverTraceFile() {
    return "\\SQL.LOG";
}

std::string DriverFile() {
    return {};
}

bool StopsAreConsoleEvents() {
    return true;
}

bool ExitCodeKeepsAllBits() {
    return true;
}

void MakeStandardStreamsBinary() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

MessageLocale UserMessageLocale() {
    MessageLocale chosen;
    chosen.german = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
    chosen.umlauts = GetConsoleOutputCP() == CP_UTF8;
    return chosen;
}

int LastSystemError() {
    // The runtime's calls keep the Win32 error of their failure in _doserrno;
    // a failure of its own (no system call) leaves it 0.
    const unsigned long error = _doserrno;
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

void ClearSystemError() {
    _doserrno = 0;
    errno = 0;
}

std::string SystemErrorText(int error) {
    char* text = nullptr;
    // In the user's interface language, in the ANSI code page the arguments come in.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = n == 0 ? std::string() : std::string(text, n);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                              words.back() == '.'))
        words.pop_back();
    if (words.empty()) return "Windows error " + std::to_string(error);
    return words;
}

bool IsNoSuchFileError(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int DirectoryError() {
    // ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: "An operation
    // is not supported on a directory".
    return 336;
}

// The host gives its words in the user's language already.
void FollowLocaleMessages() {}

}  // namespace platform
