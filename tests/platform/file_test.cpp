#include "platform/file.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(platform::ReadBinaryFile(dir.Write("big", big)).value_or(""), big);
    EXPECT_EQ(platform::ReadTextFile(dir.Write("t", "a\r\nb")).value_or(""), "a\nb");
}

}  // namespace
