// The Windows half of the platform seam.
#include <gtest/gtest.h>

#include <string>

#include "app/status.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

TEST(WindowsExitCode, IsTheRunStatusUnchanged) {
    for (int status : {0, -1, -2, 1, 100, 208, 356, 1280, 65536, -156, 2147483647})
        EXPECT_EQ(app::ExitCode(status), status);
}

TEST(WindowsStatementFile, RelativeToTheCurrentDirectory) {
    EXPECT_EQ(platform::StatementFilePath("ABC"), ".\\ZANDOREX.ABC.INI");
    EXPECT_EQ(platform::StatementFilePath(""), ".\\ZANDOREX..INI");
}

// Our imitation of text mode (used on Linux) against the C runtime's own.
TEST(WindowsTextMode, CrtAgreesWithOurImitation) {
    const std::string block(4095, 'x');   // the CRT reads in 4096-byte blocks
    const std::string chunk(65535, 'y');  // ReadTextFile reads in 65536-byte chunks
    const std::string cases[] = {
        "a\r\nb\r\n",
        "a\rb\n",
        "a\r\r\nb",
        "a\n\rb",
        "a\nb\x1a"
        "c\r\n",
        "\x1a",
        "a\r\x1a\nb",
        "end\r",
        "\r",
        "\r\n\r\n",
        std::string("a\0b\r\n", 5),
        block + "\r\nz",
        block + "\r",
        chunk + "\r\nz",
        chunk + "\r\r\nz",
        "",
    };
    TempDir dir;
    int n = 0;
    for (const std::string& bytes : cases) {
        const std::string path = dir.Write("t" + std::to_string(n++), bytes);
        const auto crt = platform::ReadTextFile(path);
        ASSERT_TRUE(crt.has_value()) << n;
        EXPECT_EQ(*crt, platform::TextModeFromBinary(bytes)) << "case " << n - 1;
    }
}

TEST(WindowsTextMode, MissingFileAndDirectoryAreUnreadable) {
    TempDir dir;
    EXPECT_FALSE(platform::ReadTextFile(dir.path() + "\\none"));
    EXPECT_FALSE(platform::ReadTextFile(dir.path()));
}

}  // namespace
