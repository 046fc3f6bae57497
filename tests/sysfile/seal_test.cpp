// zandorex-seal as administrators run it: value on standard input, key from
// the key setting, value text on standard output.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/sysfile.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

class Seal : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args, std::optional<std::string> input) {
        ProcessOptions options;
        options.env["ZANDOREX_KEY_FILE"] = keyFile_;
        options.input = std::move(input);
        return RunProcess(SealPath(), args, options);
    }

    TempDir dir_;
    std::string keyFile_ = dir_.Write("key", std::string(kKey) + "\n", 0600);
};

TEST_F(Seal, RoundTripIntoTheLookup) {
    for (const std::string& plain :
         std::vector<std::string>{"Geheim;Wert 1", "", "exactly8", std::string(45, 'x')}) {
        for (const std::string end : {"", "\n", "\r\n"}) {
            const ProcessResult r = Run({}, plain + end);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            ASSERT_TRUE(r.out.ends_with('\n'));
            const std::string text = r.out.substr(0, r.out.size() - 1);
            EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;

            const sysfile::Cipher cipher(kKey);
            EXPECT_EQ(cipher.Decrypt(text).View(), plain);

            const auto sys =
                platform::ReadTextFile(dir_.Write("sys.ini", "x;S;y\n3;PASS;" + r.out));
            ASSERT_TRUE(sys.has_value());
            EXPECT_EQ(sysfile::LookUpConnectionValues(*sys, cipher).password.View(), plain);
        }
    }
}

TEST_F(Seal, NeverTakesTheValueFromArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Geheim"}, {"-h"}, {"--", "Geheim"}}) {
        const ProcessResult r = Run(args, "Geheim\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Standardeingabe"), std::string::npos) << r.err;
    }
}

TEST_F(Seal, KeyErrorsEndWithFour) {
    keyFile_ = dir_.path() + "/missing";
    ProcessResult r = Run({}, "Geheim\n");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Schluesseldatei '" + keyFile_ + "' fehlt: ")) << r.err;

    keyFile_ = dir_.Write("open-key", "TopSecretKey\n", 0644);
    r = Run({}, "Geheim\n");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("TopSecretKey"), std::string::npos);
    EXPECT_NE(r.err.find("open-key"), std::string::npos);
}

TEST_F(Seal, RefusesValueThatCannotComeBack) {
    const ProcessResult r = Run({}, std::string("ab\0cd", 5));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Null-Byte"), std::string::npos);
}

}  // namespace
