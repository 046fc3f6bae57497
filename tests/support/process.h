// Runs a program as a child process and captures what it prints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // the exit status, or 128 + signal when killed
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string cwd;                                        // empty: the current directory
    std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
    std::optional<std::string> input;                       // standard input; none: /dev/null
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// In a forked child: enters options.cwd, applies options.env and executes
// program (behind ZANDOREX_TEST_WRAPPER when it is one of ours); exits with
// 126 or 127 when it cannot.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options);

// Paths of the built programs, set by the build.
std::string ZandorexPath();
std::string SealPath();
std::string CheckPath();
