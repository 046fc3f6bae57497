#include "app/cmdline.h"

#include <new>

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

int AddParm(ParmList& list, std::string_view text) {
    try {
        list.items.emplace_back(text);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void FreeParmList(ParmList& list) {
    std::vector<std::string>().swap(list.items);
}

int ParseOptions(int argc, const char* const* argv, CommandLine& cmd, std::FILE* out) {
    cmd.debug = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/D" || arg == "/d") {
            cmd.debug = true;
        } else {
            if (AddParm(cmd.parms, arg) == 0) cmd.parmLost = true;
        }
    }
    if (cmd.debug) {
        for (const std::string& parm : cmd.parms.items)
            std::fprintf(out, " Parm = '%s'\n", parm.c_str());
    }
    return 0;
}

int CheckArgs(int argc, const char* const* argv, CommandLine& cmd, std::FILE* out) {
    if (argc < 4) {
        PrintBanner(out);
        std::fputs("Falsche Anzahl Parameter\n", out);
        std::fputs("\n", out);
        PrintUsage(out);
        return 1;
    }
    cmd.section = argv[1];
    cmd.systemFile = argv[2];
    return ParseOptions(argc, argv, cmd, out);
}
