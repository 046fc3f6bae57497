#include "platform/file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/tempdir.h"

namespace {

TEST(TextMode, TranslatesLikeTheWindowsRuntime) {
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
        {std::string("a\0b\r\n", 5), std::string("a\0b\n", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TextModeFromBinary(c.in), c.out);
}

// The text of a file read piece by piece, or nullopt as ReadTextFile gives.
std::optional<std::string> ReadInPieces(const std::string& path, std::size_t piece) {
    platform::TextFileReader file(path);
    if (!file) return std::nullopt;
    std::string text;
    std::string buffer(piece, '\0');
    while (const std::size_t got = file.Read(buffer.data(), piece)) text.append(buffer, 0, got);
    if (!file.Finish()) return std::nullopt;
    return text;
}

TEST(TextFileReader, SameTextAsReadTextFileInAnyPieces) {
    TempDir dir;
    const std::string cases[] = {
        "",
        "a\nb\n",
        "a\r\nb\r\n",
        "\r\n\r\n\r\r\n\r",  // CR LF pairs split at every piece size
        "a\rb\r",
        "ab\r\x1a\r\n",  // the CR before Ctrl-Z stays
        "\x1a"
        "a\n",
        std::string("a\0b\r\n", 5),
        std::string(70000, 'x') + "\r\n" + std::string(3, '\r') + "\x1a" + "rest",
    };
    for (const std::string& bytes : cases) {
        const std::string path = dir.Write("t", bytes);
        const auto whole = platform::ReadTextFile(path);
        ASSERT_TRUE(whole.has_value());
        for (const std::size_t piece : {2, 3, 4, 7, 65536})
            EXPECT_EQ(ReadInPieces(path, piece), whole) << piece << ": " << bytes.substr(0, 20);
    }
}

TEST(TextFileReader, MissingAndDirectoryAreUnreadable) {
    TempDir dir;
    EXPECT_FALSE(platform::TextFileReader(dir.path() + "/none"));
    EXPECT_FALSE(ReadInPieces(dir.path(), 64));
}

TEST(ReadFiles, MissingAndDirectoryAreUnreadable) {
    TempDir dir;
    EXPECT_FALSE(platform::ReadBinaryFile(dir.path() + "/none"));
    EXPECT_FALSE(platform::ReadTextFile(dir.path()));
    const std::string big(200000, 'x');
    EXPECT_EQ(platform::ReadBinaryFile(dir.Write("big", big)).value_or(""), big);
    EXPECT_EQ(platform::ReadTextFile(dir.Write("t", "a\r\nb")).value_or(""), "a\nb");
}

}  // namespace
