/*
 * Checks the steps of reading a file: the translation of binary content to text, tried on plain
 * strings, and opening and reading, tried on real files in a temporary directory. ReadTextFile
 * joins both, so its result has translated line ends. The POSIX part goes one level down to
 * OpenRegularFile, whose answer tells a failed open, a refused kind and a usable file apart.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "tests/support/tempdir.h"

namespace {

TEST(TextMode, TranslatesLikeTheWindowsRuntime) {
    // A CR goes only if an LF follows directly: "a\r\r\nb" keeps its first CR. The first Ctrl-Z
    // ends the text, while a NUL is an ordinary byte, so that case needs explicit lengths.
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\n", "a\rb\n"},
        {"a\r\r\nb", "a\r\nb"},
        {"a\nb\x1a"
         "c\r\n",
         "a\nb"},
        {"\x1a", ""},
        {"end\r", "end\r"},
        {"ab\r\x1a\r\n", "ab\r"},  // the CR before a Ctrl-Z stays
        {std::string("a\0b\r\n", 5), std::string("a\0b\n", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TextModeFromBinary(c.in), c.out);
}

TEST(ReadFiles, MissingAndDirectoryAreUnreadable) {
    TempDir dir;
    EXPECT_FALSE(platform::ReadBinaryFile(dir.path() + "/none"));
    EXPECT_FALSE(platform::ReadTextFile(dir.path()));
    const std::string big(200000, 'x');
    // A failed read becomes "" here, which differs from the 200000 bytes and fails the comparison.
    EXPECT_EQ(platform::ReadBinaryFile(dir.Write("big", big)).value_or(""), big);
    EXPECT_EQ(platform::ReadTextFile(dir.Write("t", "a\r\nb")).value_or(""), "a\nb");
}

#ifndef _WIN32
// A FIFO would block the open, a device never end or read as empty: only a
// regular file (a symlink to one counts) is read, facts taken from the open file.
TEST(ReadFiles, RegularFilesOnly) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        platform::FileKind kind;
    } others[] = {{dir.path(), platform::FileKind::kDirectory},
                  {fifo, platform::FileKind::kFifo},
                  {"/dev/zero", platform::FileKind::kDevice},
                  {"/dev/null", platform::FileKind::kDevice}};
    for (const auto& o : others) {
        EXPECT_FALSE(platform::ReadBinaryFile(o.path)) << o.path;
        const platform::OpenedFile opened = platform::OpenRegularFile(o.path);
        // A refused kind is not an error: the null file and the kind carry the refusal.
        EXPECT_EQ(opened.error, 0) << o.path;
        EXPECT_EQ(opened.kind, o.kind) << o.path;
        EXPECT_EQ(opened.file, nullptr) << o.path;
    }

    const std::string file = dir.Write("sys.ini", "x;S;y\n", 0640);
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(platform::ReadBinaryFile(link).value_or(""), "x;S;y\n");
    const platform::OpenedFile opened = platform::OpenRegularFile(link);
    EXPECT_EQ(opened.kind, platform::FileKind::kRegular);
    EXPECT_NE(opened.file, nullptr);
    EXPECT_TRUE(opened.hasOwner);
    // Permission bits only; a raw st_mode of this file would be 0100640.
    EXPECT_EQ(opened.mode, 0640u);
    EXPECT_EQ(opened.owner, static_cast<std::int64_t>(geteuid()));

    EXPECT_EQ(platform::OpenRegularFile(dir.path() + "/none").error, ENOENT);
}
#endif

}  // namespace
