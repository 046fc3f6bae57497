#include <windows.h>

#include "platform/terminal.h"

namespace platform {
namespace {

// Read by the console's handler thread: set before it is installed.
HANDLE input = INVALID_HANDLE_VALUE;
DWORD saved = 0;
volatile LONG hidden = 0;

// The console mode belongs to the console, not to us: give the echo back,
// then let the default handling end the process.
BOOL WINAPI RestoreOnStop(DWORD) {
    if (InterlockedCompareExchange(&hidden, 0, 0) != 0) SetConsoleMode(input, saved);
    return FALSE;
}

}  // namespace

bool StandardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool HideTypedInput() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input, &saved) == 0) return false;
    InterlockedExchange(&hidden, 1);
    SetConsoleCtrlHandler(RestoreOnStop, TRUE);
    if (SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) == 0) {
        ShowTypedInput();
        return false;
    }
    return true;
}

void ShowTypedInput() {
    if (InterlockedExchange(&hidden, 0) == 0) return;
    SetConsoleMode(input, saved);
    SetConsoleCtrlHandler(RestoreOnStop, FALSE);
}

}  // namespace platform
