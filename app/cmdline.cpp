#include "app/cmdline.h"

#include <string_view>

namespace app {

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 4) return std::nullopt;
    CommandLine cmd;
    cmd.section = argv[1];
    cmd.systemFile = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/D" || arg == "/d") {
            cmd.debug = true;
        } else {
            cmd.parms.emplace_back(arg);
        }
    }
    return cmd;
}

void PrintBanner(std::FILE* out) {
    std::fputs(
        "\n"
        "******************************************************\n"
        "** Eigentuemer  : KORVALDEN-Projekt                 **\n"
        "** Projekt      : KORVALDEN                         **\n"
        "** Tool         : ZANDOREX                          **\n"
        "** Beschreibung : Ausfuehren einer SQL-UPDATE       **\n"
        "**                Anweisung                         **\n"
        "**                                                  **\n"
        "******************************************************\n"
        "\n",
        out);
}

void PrintUsage(std::FILE* out) {
    std::fputs(
        "Befehlsformat: \n"
        "ZANDOREX.EXE Sektionsname INI-Dateiname n-Parameter  \n"
        "\n"
        "Sektionsname  = Name der Sektion in der Ini-Datei \n"
        "INI-Dateiname = Dateiname der Entschluesselten KORVALDEN-INI \n"
        "Parameter     = Schluesselwert \n"
        "\n"
        "Beispiel:\n"
        "ZANDOREX.EXE GETTERM .\\FILES\\KV.INI \"Parameter01\"\n . . ."
        "\n",
        out);
}

}  // namespace app
