/*
 * Runs a child program for the tests with its standard streams on pipes and hands back its output,
 * error text and exit code. RunProcess builds one command line and one environment block, starts
 * the child, then feeds its input while two threads collect what it prints. The order in which
 * pipe ends are closed decides whether both sides ever see end of file.
 */
#include <windows.h>

#include <cctype>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace {

// The quoting that the C runtime's argv parser undoes.
std::string QuoteArgument(const std::string& arg) {
    // An empty argument still needs quotes, or it would vanish from the child's argv.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known. For x\"y the one backslash becomes three, giving "x\\\"y".
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// This process's environment with the changes made; names compare without case.
std::string EnvironmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> vars;  // upper-case name -> "Name=value"
    char* strings = GetEnvironmentStringsA();
    for (const char* p = strings; *p != '\0'; p += std::char_traits<char>::length(p) + 1) {
        const std::string entry = p;
        // Searching from index 1 makes the key of such an entry "=C:" instead of an empty name.
        const std::size_t eq = entry.find('=', 1);  // "=C:=C:\..." entries start with '='
        vars[Upper(entry.substr(0, eq))] = entry;
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& [name, value] : changes) {
        if (value)
            vars[Upper(name)] = name + "=" + *value;
        else
            vars.erase(Upper(name));
    }
    std::string block;
    for (const auto& [_, entry] : vars) block.append(entry).push_back('\0');
    // Each entry has its own NUL; this extra one ends the block.
    block.push_back('\0');
    return block;
}

std::string ExeDirectory() {
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    // With no separator found, npos + 1 wraps to 0 and the result is empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string BesideThisExe(std::string relative) {
    for (char& c : relative)
        if (c == '/') c = '\\';
    return ExeDirectory() + relative;
}

struct Pipe {
    HANDLE read = nullptr, write = nullptr;
    explicit Pipe(bool childReads) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&read, &write, &sa, 0)) throw std::runtime_error("CreatePipe");
        // The end this process keeps must not be inherited. A child holding a copy of its own
        // stdin's write end would never see end of input.
        SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe() {
        Close(read);
        Close(write);
    }
    static void Close(HANDLE& h) {
        if (h) CloseHandle(h);
        h = nullptr;
    }
};

// Reads until the last write end is closed, when ReadFile fails and the loop stops.
void Drain(HANDLE h, std::string& into) {
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
}

}  // namespace

// Set relative to the test executable by the build; absolute on the Windows side here.
std::string ZandorexPath() {
    return BesideThisExe(ZANDOREX_BIN);
}
std::string SealPath() {
    return BesideThisExe(ZANDOREX_SEAL_BIN);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    Pipe in(true), out(false), err(false);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.read;
    si.hStdOutput = out.write;
    si.hStdError = err.write;

    std::string commandLine = QuoteArgument(program);
    for (const std::string& a : args) commandLine += " " + QuoteArgument(a);
    std::string environment = EnvironmentBlock(options.env);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                        environment.data(), options.cwd.empty() ? nullptr : options.cwd.c_str(),
                        &si, &pi)) {
        throw std::runtime_error("CreateProcess " + program + ": error " +
                                 std::to_string(GetLastError()));
    }
    // The child has its own copies now. While this process held a write end, the readers would
    // never finish.
    Pipe::Close(in.read);
    Pipe::Close(out.write);
    Pipe::Close(err.write);

    ProcessResult result;
    // Reading starts before the input is written, since a child blocked on a full output pipe
    // might stop reading its input.
    std::thread outReader(Drain, out.read, std::ref(result.out));
    std::thread errReader(Drain, err.read, std::ref(result.err));
    const std::string input = options.input.value_or("");
    DWORD written = 0;
    if (!input.empty())
        WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // Closing signals end of input; a child that reads to the end would otherwise never exit, and
    // the joins would hang.
    Pipe::Close(in.write);
    outReader.join();
    errReader.join();

    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    result.exitCode = static_cast<int>(code);  // all 32 bits: -1 comes back as -1
    return result;
}
