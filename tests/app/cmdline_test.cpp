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

TEST(ExitCode, LowByteUnlessItWouldLie) {
    const struct {
        int status, code;
    } cases[] = {{0, 0},
                 {-1, 255},
                 {-2, 254},
                 {100, 100},
                 {208, 208},
                 {1146, 122},
                 {1280, 255},
                 {256, 255},
                 {356, 255},
                 {-156, 255},
                 {1, 1},
                 {99, 99},
                 {2, 2},
                 {19, 19},
                 {65536, 255},
                 // The stop statuses pass; what only looks like one does not
                 // (MariaDB's 1148 and 1149 would read as deadline and unknown).
                 {124, 124},
                 {125, 125},
                 {129, 129},
                 {130, 130},
                 {143, 143},
                 {1148, 255},
                 {1149, 255},
                 {385, 255},
                 {386, 255},
                 {399, 255},
                 {131, 131},
                 // Nor a shell's "cannot execute" and "not found" (MariaDB's
                 // 1406, data too long, and 1407).
                 {126, 126},
                 {127, 127},
                 {1406, 255},
                 {1407, 255}};
    for (const auto& c : cases) EXPECT_EQ(app::ExitCode(c.status), c.code) << c.status;
}

// Where a part of the text may have been applied, the status says "look",
// whatever the driver reported.
TEST(StatementStatus, UnknownWhereAPartMayHaveBeenApplied) {
    using db::Outcome;
    const auto failed = [](const char* sqlstate, bool sent, std::size_t earlier = 0) {
        return db::Result{Outcome::kError, -1, db::Diagnostic{sqlstate, "m", 2013}, earlier, sent};
    };
    const struct {
        const char* name;
        db::Result result;
        int stop;
        bool batch;
        int status;
    } cases[] = {
        {"connection lost after sending", failed("08S01", true), 0, false, 125},
        {"connection lost at the prepare", failed("08S01", false), 0, false, 2013},
        {"other class after sending", failed("HY000", true), 0, false, 2013},
        {"lost, then a stop", failed("08S01", true), 143, false, 125},
        {"single statement stopped", failed("HY008", true), 143, false, 143},
        {"batch stopped, no earlier result", failed("HY008", true), 124, true, 125},
        {"batch stopped after a result", failed("HY008", true, 1), 130, true, 125},
        {"batch stopped, driver's odd code", {Outcome::kOther, 99, std::nullopt}, 143, true, 125},
        {"batch done before the stop", {Outcome::kSuccess, 0, std::nullopt}, 143, true, 0},
        {"batch failed, no stop", failed("42S02", true), 0, true, 2013},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::StatementStatus(c.result, c.stop, c.batch), c.status) << c.name;
}

}  // namespace
