// A program on a pseudo-terminal of its own, as an operator's shell runs it:
// standard input, output and error all the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

class PtyProcess {
public:
    PtyProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options = {});
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // What the terminal showed until text appeared (all of it, from the
    // start), or until the program ended or 10 seconds passed.
    std::string ReadUntil(std::string_view text);
    // Typed at the terminal.
    void Type(std::string_view text);
    // Whether the terminal echoes what is typed, as the program left it.
    bool Echoes() const;
    void Signal(int signal) const;
    // Everything shown until the end, and the exit status (128 + signal when killed).
    ProcessResult Wait();

private:
    int master_ = -1;
    int pid_ = -1;
    std::string shown_;
};
