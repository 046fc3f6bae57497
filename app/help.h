// What the programs print when called for help or wrongly: --help, --version,
// zandorex's banner and usage, and the usages of zandorex-check and
// zandorex-seal, all on standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// zandorex --help: the call, the files, the settings and the statuses in
// short, and where the manual is. keyFile: the key file read by default.
std::string HelpText(const std::string& keyFile);

// zandorex's banner and usage for a wrong argument count, the line between
// them, and the line of a refused connection, all on standard output.
void PrintBanner(std::FILE* out);
void PrintUsage(std::FILE* out);
std::string WrongArgumentCountLine();
std::string ConnectStatusLine(int status);

// What --help or --version, as the only argument, prints on standard
// output: help() or the program's name and version; none for other calls.
std::optional<std::string> HelpOrVersion(int argc, const char* const* argv,
                                         std::string_view program, std::string (*help)());

// zandorex-check's usage.
std::string CheckUsage();
// zandorex-check: an argument before "--" that starts with "--" and is no option.
std::string UnknownCheckOptionLine(std::string_view arg);

// zandorex-seal's usage and its lines on standard error.
std::string SealUsage();

}  // namespace app
