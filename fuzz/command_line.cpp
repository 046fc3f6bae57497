// The command-line scan on any argument vector another program may build.
// Input: the arguments after the program name, separated by NUL bytes.
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "fuzz/fields.h"

// Splits the input at NUL bytes into arguments behind a fixed program name, parses them, and holds
// the result against the same arguments read directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"zandorex"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // Only the break ends a non-empty input, so "a\0" still yields "a" and a final empty argument.
    while (size != 0) {
        const std::size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    // Pointers are taken once args is complete; growing it could move the strings.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    const std::optional<app::CommandLine> cmd = app::ParseCommandLine(argc, argv.data());
    FUZZ_CHECK(cmd.has_value() == (argc >= 4));
    if (!cmd) return 0;
    FUZZ_CHECK(cmd->section == args[1] && cmd->systemFile == args[2]);
    std::size_t switches = 0;
    for (int i = 3; i < argc; ++i) switches += args[i] == "/D" || args[i] == "/d";
    FUZZ_CHECK(cmd->debug == (switches != 0));
    // Five arguments with one "/D" from index 3 on leave one parameter: 1 + 1 == 5 - 3.
    FUZZ_CHECK(cmd->parms.size() + switches == args.size() - 3);
    return 0;
}
