/*
 * Checks who besides the owner may write a file, how text mode changes bytes, and which paths can
 * be read at all. The writer decision takes plain numbers and raw ACL bytes, so its table needs no
 * real file; Acl builds those bytes from readable entries. The reading tests work on real files in
 * a temporary directory, through both the whole-file readers and OpenRegularFile, whose result
 * tells an open error from a refused kind.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <initializer_list>
#include <string>

#include "tests/support/tempdir.h"

namespace {

// The kernel's system.posix_acl_access bytes for the entries given.
std::string Acl(std::initializer_list<std::array<unsigned, 3>> entries) {
    // The header is the version, 2, as four bytes with the lowest first. It is given as single
    // characters because a plain string literal would end at the first zero byte.
    std::string bytes{'\x02', '\0', '\0', '\0'};
    for (const auto& [tag, perm, id] : entries) {
        // Tag and permissions take two bytes each and the id four, lowest byte first, so an entry
        // is eight bytes: {kUser, 6, 1001} becomes 02 00 06 00 e9 03 00 00.
        for (const unsigned value : {tag, perm})
            bytes += {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((id >> shift) & 0xff);
    }
    return bytes;
}

// Others' write bit, and a named ACL entry whose write the mask lets
// through; the owning group's write (0664) and the owner's own are allowed.
TEST(ForeignWriters, PosixModesAndAcls) {
    using Kind = platform::ForeignWriter::Kind;
    constexpr unsigned kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                       kOther = 0x20;
    constexpr unsigned kAny = 0xffffffff;
    // With an ACL the group bits of the mode show the mask, not the owning group's own rights:
    // 0664 goes with a group entry of 4 and a mask of 6. A named entry counts by what the mask
    // leaves: 6 & 4 is 4, no write, so user 1001 is no writer under mask r.
    const struct {
        const char* what;
        std::uint32_t mode;
        std::string acl;
        Kind kind;
        std::int64_t id;
    } cases[] = {
        {"0644", 0644, "", Kind::kNone, -1},
        {"0664", 0664, "", Kind::kNone, -1},
        {"0666", 0666, "", Kind::kOthers, -1},
        {"0602", 0602, "", Kind::kOthers, -1},
        {"u:1001:rw", 0664,
         Acl({{kUserObj, 6, kAny},
              {kUser, 6, 1001},
              {kGroupObj, 4, kAny},
              {kMask, 6, kAny},
              {kOther, 4, kAny}}),
         Kind::kUser, 1001},
        {"u:1001:rw under mask r", 0644,
         Acl({{kUserObj, 6, kAny},
              {kUser, 6, 1001},
              {kGroupObj, 4, kAny},
              {kMask, 4, kAny},
              {kOther, 4, kAny}}),
         Kind::kNone, -1},
        {"g:2002:rw", 0664,
         Acl({{kUserObj, 6, kAny},
              {kGroupObj, 4, kAny},
              {kGroup, 6, 2002},
              {kMask, 6, kAny},
              {kOther, 4, kAny}}),
         Kind::kGroup, 2002},
        {"entries for the owner and the owning group", 0664,
         Acl({{kUserObj, 6, kAny},
              {kUser, 6, 500},
              {kGroupObj, 6, kAny},
              {kGroup, 6, 600},
              {kMask, 6, kAny},
              {kOther, 4, kAny}}),
         Kind::kNone, -1},
        {"u:1001:r", 0644, Acl({{kUserObj, 6, kAny}, {kUser, 4, 1001}, {kMask, 6, kAny}}),
         Kind::kNone, -1},
    };
    for (const auto& c : cases) {
        // 500 and 600 are the file's owner and group in every case, which is why named entries for
        // just these ids expect kNone.
        const platform::ForeignWriter writer =
            platform::DecidePosixWriters(c.mode, 500, 600, c.acl);
        EXPECT_EQ(writer.kind, c.kind) << c.what;
        EXPECT_EQ(writer.id, c.id) << c.what;
    }
}

TEST(TextMode, TranslatesLikeTheWindowsRuntime) {
    // Only a CR directly before an LF goes, and the result is not scanned again: of two CRs before
    // an LF the first stays. Ctrl-Z (0x1a) ends the text and is dropped with all that follows.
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
        // Being refused for its kind is no error: error stays 0, and kind tells why file is null.
        // A missing path gives ENOENT instead.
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
    // Mode and owner are those of the link's target, and the mode holds the permission bits alone,
    // without the file type.
    EXPECT_EQ(opened.mode, 0640u);
    EXPECT_EQ(opened.owner, static_cast<std::int64_t>(geteuid()));

    EXPECT_EQ(platform::OpenRegularFile(dir.path() + "/none").error, ENOENT);
}
#endif

}  // namespace
