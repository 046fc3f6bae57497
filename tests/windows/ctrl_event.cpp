// Whether a console control event reaches a program in a process group of its
// own, as a console sends it on Ctrl-Break:
//   ctrl_event [--to-all] [--new-console | --detached | --no-console | --alloc-console]
//              [PROGRAM ARG...]
// starts PROGRAM (by default this program as a child that sets a handler and
// waits) with CREATE_NEW_PROCESS_GROUP, sends it CTRL_BREAK_EVENT with
// GenerateConsoleCtrlEvent once it is ready, and prints what became of it.
// --to-all sends to group 0 (every process of the console, this one too,
// which ignores it) instead of the child's group. Exits with the child's
// status, 125 when it had to be killed, or 77 when the event could not be sent.
// Under Wine 8 GenerateConsoleCtrlEvent fails in every set-up (6 with a
// console, 12 or 6 without); a SIGINT sent to the Wine process from the host
// does reach the handler, as CTRL_C_EVENT: ctrl-c-test stops the tool so.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kChildWaitMs = 10000;     // how long the child waits for an event
constexpr DWORD kDeliveryWaitMs = 15000;  // how long the parent waits for the child to end
constexpr int kNoEvent = 3;               // the child's status when none came
constexpr int kKilled = 125;
constexpr int kCannotSend = 77;  // ctest's skip status for this test

volatile LONG received = -1;

BOOL WINAPI Handler(DWORD event) {
    InterlockedExchange(&received, static_cast<LONG>(event));
    return TRUE;  // handled: the child ends by itself, with the event in its status
}

std::string ReadyEventName(DWORD pid) {
    return "zx-ctrl-event-ready-" + std::to_string(pid);
}

int Child() {
    if (!SetConsoleCtrlHandler(Handler, TRUE)) {
        std::printf("child: SetConsoleCtrlHandler failed: %lu\n", GetLastError());
        return 2;
    }
    // A new process group starts with Ctrl-C ignored; Ctrl-Break is never ignored.
    std::printf("child: console window %p, handler set\n", static_cast<void*>(GetConsoleWindow()));
    std::fflush(stdout);
    if (const HANDLE ready =
            OpenEventA(EVENT_MODIFY_STATE, FALSE, ReadyEventName(GetCurrentProcessId()).c_str())) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    for (DWORD waited = 0; waited < kChildWaitMs; waited += 50) {
        const LONG event = InterlockedCompareExchange(&received, 0, 0);
        if (event >= 0) {
            std::printf("child: received console event %ld\n", event);
            return 10 + static_cast<int>(event);  // 11: CTRL_BREAK_EVENT
        }
        Sleep(50);
    }
    std::printf("child: no console event within %lu ms\n", kChildWaitMs);
    return kNoEvent;
}

std::string Quote(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return Child();

    DWORD flags = CREATE_NEW_PROCESS_GROUP;
    int first = 1;
    bool toAll = false;
    if (argc > first && std::strcmp(argv[first], "--to-all") == 0) {
        toAll = true;
        SetConsoleCtrlHandler(nullptr, TRUE);  // this process ignores Ctrl-C...
        SetConsoleCtrlHandler(Handler, TRUE);  // ...and takes Ctrl-Break as handled
        ++first;
    }
    const char* mode = "the parent's console";
    if (argc > first && std::strcmp(argv[first], "--new-console") == 0) {
        flags |= CREATE_NEW_CONSOLE;
        mode = "a new console";
        ++first;
    } else if (argc > first && std::strcmp(argv[first], "--detached") == 0) {
        flags |= DETACHED_PROCESS;
        mode = "no console (detached)";
        ++first;
    } else if (argc > first && std::strcmp(argv[first], "--no-console") == 0) {
        FreeConsole();
        mode = "the parent freed its console";
        ++first;
    } else if (argc > first && std::strcmp(argv[first], "--alloc-console") == 0) {
        FreeConsole();
        if (!AllocConsole()) std::printf("parent: AllocConsole failed: %lu\n", GetLastError());
        mode = "a console the parent allocated";
        ++first;
    }
    std::string command;
    if (argc > first) {
        for (int i = first; i < argc; ++i) command += (command.empty() ? "" : " ") + Quote(argv[i]);
    } else {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        command = Quote(self) + " --child";
    }
    std::printf("parent: console window %p; child in a new process group with %s: %s\n",
                static_cast<void*>(GetConsoleWindow()), mode, command.c_str());

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // Started suspended, so that the ready event exists before the child looks.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &child)) {
        std::printf("parent: CreateProcess failed: %lu\n", GetLastError());
        return 2;
    }
    const HANDLE ready =
        CreateEventA(nullptr, TRUE, FALSE, ReadyEventName(child.dwProcessId).c_str());
    ResumeThread(child.hThread);
    // Our own child says when its handler is set; another program gets a moment.
    const HANDLE waitFor[] = {ready, child.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, argc > first ? 2000 : 5000);
    if (woke == WAIT_OBJECT_0 + 1) std::printf("parent: the child ended before the event\n");

    // The group's id is its first process's id.
    const DWORD group = toAll ? 0 : child.dwProcessId;
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group)) {
        // Wine 8 fails here in every console set-up tried: nothing to test.
        std::printf("parent: GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, %lu) failed: %lu\n", group,
                    GetLastError());
        TerminateProcess(child.hProcess, kKilled);
        WaitForSingleObject(child.hProcess, INFINITE);
        return kCannotSend;
    }
    std::printf("parent: CTRL_BREAK_EVENT sent to group %lu\n", group);

    int status = kKilled;
    if (WaitForSingleObject(child.hProcess, kDeliveryWaitMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        status = static_cast<int>(code);
        std::printf("parent: the child exited with %lu\n", code);
    } else {
        TerminateProcess(child.hProcess, kKilled);
        std::printf("parent: the child did not end within %lu ms: killed\n", kDeliveryWaitMs);
    }
    CloseHandle(ready);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
}
