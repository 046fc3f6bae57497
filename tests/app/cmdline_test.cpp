#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/status.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// What the program prints when it is called with too few arguments, kept
// beside this test so that a change to it shows as a change to the file.
std::string Golden() {
    std::ifstream in(ZX_APP_TEST_DIR "/banner_usage.golden", std::ios::binary);
    EXPECT_TRUE(in) << "banner_usage.golden";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

app::CommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zandorex");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const auto cmd = app::ParseCommandLine(static_cast<int>(args.size()), argv.data());
    EXPECT_TRUE(cmd.has_value());
    return cmd.value_or(app::CommandLine{});
}

// What a run prints before it stops at a missing key file.
std::string RunOutput(std::vector<std::string> args) {
    TempDir dir;
    setenv("ZANDOREX_KEY_FILE", (dir.path() + "/nokey").c_str(), 1);
    args.insert(args.begin(), "zandorex");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    std::FILE* err = std::fopen("/dev/null", "w");
    app::Guard guard(std::nullopt);  // not watching: nothing here sends a stop
    EXPECT_EQ(app::Run(static_cast<int>(args.size()), argv.data(), out, err, guard),
              app::kStatusKeyRefused);
    std::fclose(out);
    std::fclose(err);
    std::string text(buf, len);
    std::free(buf);
    unsetenv("ZANDOREX_KEY_FILE");
    return text;
}

// The frame is what callers' screens were laid out for: a row that grows or
// shrinks would break it even when the golden file is updated to match.
TEST(Banner, EveryFramedRowIs54Characters) {
    std::istringstream rows(Golden());
    std::string row;
    int framed = 0;
    while (std::getline(rows, row)) {
        if (row.starts_with("**")) {
            EXPECT_EQ(row.size(), 54u) << row;
            ++framed;
        }
    }
    EXPECT_EQ(framed, 8);
}

TEST(CommandLine, TooFewArgumentsPrintBannerAndUsage) {
    const std::string golden = Golden();
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"SEC"}, {"SEC", "sys.ini"}}) {
        ProcessOptions options;
        options.env = {{"ZANDOREX_KEY_FILE", "/nonexistent"}};
        const ProcessResult r = RunProcess(ZandorexPath(), args, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, golden);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, SwitchesAndParameters) {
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
        const app::CommandLine cmd = Parse(c.args);
        EXPECT_EQ(cmd.debug, c.debug);
        EXPECT_EQ(cmd.parms, c.parms);
        EXPECT_EQ(cmd.section, c.args[0]);
        EXPECT_EQ(cmd.systemFile, c.args[1]);
    }
}

TEST(CommandLine, SectionNameIsKeptWhole) {
    const std::string longName(200, 'S');
    EXPECT_EQ(Parse({longName, "f", "x"}).section, longName);
}

TEST(Run, DebugListsTheParametersFirst) {
    EXPECT_EQ(RunOutput({"S", "f", "A", "/D", "", "B"}), " Parm = 'A'\n Parm = ''\n Parm = 'B'\n");
    EXPECT_EQ(RunOutput({"S", "f", "/D"}), "");
    EXPECT_EQ(RunOutput({"S", "f", "A"}), "");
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

}  // namespace
