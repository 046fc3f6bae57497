// The Windows half of the platform seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/status.h"
#include "platform/file.h"
#include "platform/guard.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

// 0 or more keeps all 32 bits; a negative status is at least 1, as on POSIX,
// so that `if errorlevel 1` catches it.
TEST(WindowsExitCode, WholeUnlessNegative) {
    for (int status : {0, 1, 100, 208, 356, 1280, 65536, 2147483647})
        EXPECT_EQ(app::ExitCode(status), status);
    const struct {
        int status;
        int code;
    } negative[] = {{-1, 255}, {-2, 254}, {-156, 255}, {-256, 255}, {-1000, 24}};
    for (const auto& c : negative) EXPECT_EQ(app::ExitCode(c.status), c.code) << c.status;
}

// Any user's logoff reaches a console program: it must not stop the run.
TEST(WindowsConsoleEvent, LogoffIsNoStopRequest) {
    using platform::StopRequest;
    const struct {
        unsigned long event;
        std::optional<StopRequest> request;
    } cases[] = {
        {CTRL_C_EVENT, StopRequest::kInterrupt},  {CTRL_BREAK_EVENT, StopRequest::kInterrupt},
        {CTRL_CLOSE_EVENT, StopRequest::kHangUp}, {CTRL_SHUTDOWN_EVENT, StopRequest::kHangUp},
        {CTRL_LOGOFF_EVENT, std::nullopt},        {77, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ConsoleEventRequest(c.event), c.request) << c.event;
}

// The file as the C runtime's own text mode ("t" is its extension) reads it.
std::optional<std::string> ReadWithCrt(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rt"), &std::fclose);
    if (!f) return std::nullopt;
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        text.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(f.get())) return std::nullopt;
    return text;
}

// Our text mode, which the Windows build uses too, against the C runtime's.
TEST(WindowsTextMode, CrtAgreesWithOurImitation) {
    const std::string block(4095, 'x');   // the CRT reads in 4096-byte blocks
    const std::string chunk(65535, 'y');  // and here in 65536-byte chunks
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
        const auto crt = ReadWithCrt(path);
        ASSERT_TRUE(crt.has_value()) << n;
        EXPECT_EQ(platform::ReadTextFile(path), crt) << "case " << n - 1;
    }
}

TEST(WindowsTextMode, MissingFileAndDirectoryAreUnreadable) {
    TempDir dir;
    EXPECT_FALSE(ReadWithCrt(dir.path() + "\\none"));
    EXPECT_FALSE(ReadWithCrt(dir.path()));
    EXPECT_FALSE(platform::ReadTextFile(dir.path() + "\\none"));
    EXPECT_FALSE(platform::ReadTextFile(dir.path()));
}

// A device opens like a file but is none: NUL would read as an empty file.
TEST(WindowsFiles, OnlyDiskFilesAreRead) {
    EXPECT_FALSE(platform::ReadTextFile("NUL"));
    const platform::OpenedFile opened = platform::OpenRegularFile("NUL");
    EXPECT_EQ(opened.kind, platform::FileKind::kDevice);
    EXPECT_EQ(opened.file, nullptr);
    TempDir dir;
    const platform::OpenedFile file = platform::OpenRegularFile(dir.Write("sys.ini", "x;S;y\n"));
    EXPECT_EQ(file.kind, platform::FileKind::kRegular);
    EXPECT_NE(file.file, nullptr);
    EXPECT_FALSE(file.hasOwner);
}

}  // namespace
