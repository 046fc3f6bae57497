#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

const std::string kBanner =
    "\n"
    "******************************************************\n"
    "** Eigentuemer  : KORVALDEN-Projekt                 **\n"
    "** Projekt      : KORVALDEN                         **\n"
    "** Tool         : ZANDOREX                          **\n"
    "** Beschreibung : Ausfuehren einer SQL-UPDATE       **\n"
    "**                Anweisung                         **\n"
    "**                                                  **\n"
    "******************************************************\n"
    "\n";

const std::string kUsage =
    "Befehlsformat: \n"
    "ZANDOREX.EXE Sektionsname INI-Dateiname n-Parameter  \n"
    "\n"
    "Sektionsname  = Name der Sektion in der Ini-Datei \n"
    "INI-Dateiname = Dateiname der Entschluesselten KORVALDEN-INI \n"
    "Parameter     = Schluesselwert \n"
    "\n"
    "Beispiel:\n"
    "ZANDOREX.EXE GETTERM .\\FILES\\KV.INI \"Parameter01\"\n . . ."
    "\n";

struct Parsed {
    int status;
    CommandLine cmd;
    std::string out;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zandorex");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Parsed p;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    p.status = CheckArgs(static_cast<int>(args.size()), argv.data(), p.cmd, out);
    std::fclose(out);
    p.out.assign(buf, len);
    std::free(buf);
    return p;
}

TEST(Banner, EveryFramedRowIs54Characters) {
    std::istringstream rows(kBanner);
    std::string row;
    while (std::getline(rows, row)) {
        if (!row.empty()) {
            EXPECT_EQ(row.size(), 54u) << row;
        }
    }
}

TEST(CheckArgs, TooFewArgumentsPrintBannerAndUsage) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"SEC"}, {"SEC", "sys.ini"}}) {
        ProcessOptions options;
        options.env = {{"ZANDOREX_KEY_FILE", "/nonexistent"}};
        const ProcessResult r = RunProcess(ZandorexPath(), args, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, kBanner + "Falsche Anzahl Parameter\n" + "\n" + kUsage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CheckArgs, SwitchesAndParameters) {
    const struct {
        std::vector<std::string> args;
        bool debug;
        std::vector<std::string> parms;
    } cases[] = {
        {{"S", "f", "A", "/D", "B"}, true, {"A", "B"}},
        {{"S", "f", "/d"}, true, {}},
        {{"S", "f", "/DEBUG", "-d", "/D/", "d", "D"}, false, {"/DEBUG", "-d", "/D/", "d", "D"}},
        {{"S", "f", "", "x"}, false, {"", "x"}},
        {{"S", "f", "/D", "/d", "/D"}, true, {}},
        {{"S", "f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         false,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.cmd.debug, c.debug);
        EXPECT_EQ(p.cmd.parms.items, c.parms);
        EXPECT_EQ(p.cmd.section, c.args[0]);
        EXPECT_EQ(p.cmd.systemFile, c.args[1]);
    }
}

TEST(CheckArgs, SectionNameIsKeptWhole) {
    const std::string longName(200, 'S');
    EXPECT_EQ(Parse({longName, "f", "x"}).cmd.section, longName);
}

TEST(CheckArgs, DebugListsTheParametersFirst) {
    EXPECT_EQ(Parse({"S", "f", "A", "/D", "", "B"}).out, " Parm = 'A'\n Parm = ''\n Parm = 'B'\n");
    EXPECT_EQ(Parse({"S", "f", "/D"}).out, "");
    EXPECT_EQ(Parse({"S", "f", "A"}).out, "");
}

// Through the built program: a run that stops at the key setting shows what
// the command line printed, and nothing else.
TEST(Run, ParameterLinesComeFirstEvenWhenTheSwitchIsLast) {
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {{"ZANDOREX_KEY_FILE", dir.path() + "/nokey"}};
    const ProcessResult r =
        RunProcess(ZandorexPath(), {"SEC", "sys.ini", "815", "x y", "/D"}, options);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, " Parm = '815'\n Parm = 'x y'\n");
    EXPECT_NE(r.err.find(dir.path() + "/nokey"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(ParmList, AddAndFree) {
    ParmList list;
    for (int i = 0; i < 25; ++i) EXPECT_EQ(AddParm(list, std::to_string(i)), 1);
    EXPECT_EQ(list.items.size(), 25u);
    EXPECT_EQ(list.items[24], "24");
    FreeParmList(list);
    EXPECT_TRUE(list.items.empty());
    FreeParmList(list);
}

}  // namespace
