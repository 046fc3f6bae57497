// The command line: section, system file, switches and parameters.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The substitution parameters in command-line order, switches not counted.
struct ParmList {
    std::vector<std::string> items;
};

struct CommandLine {
    std::string section;     // argument 1, kept whole
    std::string systemFile;  // argument 2
    bool debug = false;      // "/D" or "/d" anywhere after argument 2
    ParmList parms;
    bool parmLost = false;  // a parameter could not be kept: later ones would shift
};

void PrintBanner(std::FILE* out);
void PrintUsage(std::FILE* out);

// 1 when added, 0 when memory ran out (nothing added).
int AddParm(ParmList& list, std::string_view text);
void FreeParmList(ParmList& list);

// Scans arguments 3 and later into switches and parameters; with debug,
// lists the parameters on out. Always 0.
int ParseOptions(int argc, const char* const* argv, CommandLine& cmd, std::FILE* out);

// 1 after printing banner and usage when fewer than three arguments follow
// the program name; otherwise fills cmd and returns 0.
int CheckArgs(int argc, const char* const* argv, CommandLine& cmd, std::FILE* out);
