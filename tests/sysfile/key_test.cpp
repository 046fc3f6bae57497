/*
 * Checks how LoadDecryptionKey finds, judges and reads the key file named by an environment
 * variable. The fixture writes a key file into a scratch folder and points the variable at it; a
 * test then loads the key and compares the reported problem, path and details with what it set up.
 * Refusals are mostly checked together with an empty key, so that no key bytes come back with a
 * problem. The variable belongs to the whole process, so the fixture puts its old value back after
 * each test.
 */
#include "sysfile/key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kEnv = "ZANDOREX_KEY_FILE";

class KeySetting : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, because the pointer from getenv may not outlive the setenv calls
        // of the test.
        if (const char* old = std::getenv(kEnv)) saved_ = old;
    }
    void TearDown() override {
        if (saved_) {
            setenv(kEnv, saved_->c_str(), 1);
        } else {
            unsetenv(kEnv);
        }
    }
    // Points the setting at a key file with these bytes and mode.
    std::string UseKeyFile(std::string_view bytes, int mode = 0600) {
        // The same name each time, so a loop overwrites one file. Write sets the mode after the
        // bytes, which makes it exact whatever the umask. Modes used in a loop keep the owner's
        // write bit, or the next round could not open the file for writing unless run by root.
        const std::string path = dir_.Write("key", bytes, mode);
        setenv(kEnv, path.c_str(), 1);
        return path;
    }

    TempDir dir_;
    // nullopt means the variable was not set, which TearDown must tell apart from set but empty.
    std::optional<std::string> saved_;
};

TEST_F(KeySetting, FileBytesAreTheKey) {
    struct Case {
        std::string bytes;
        std::string key;
    };
    // One "\n" or "\r\n" at the end is dropped and all else is kept, including blanks, a lone "\r"
    // and NUL bytes. The explicit length 3 carries "a\0b" past its NUL.
    const Case cases[] = {
        {"Kx7#pQ2", "Kx7#pQ2"},
        {"Kx7#pQ2\n", "Kx7#pQ2"},
        {"Kx7#pQ2\r\n", "Kx7#pQ2"},
        {"Kx7#pQ2\n\n", "Kx7#pQ2\n"},  // only one line break is dropped
        {"Kx7#pQ2\r", "Kx7#pQ2\r"},
        {" Kx7 ", " Kx7 "},
        {"\n\n", "\n"},
        {std::string(100, 'k'), std::string(100, 'k')},  // the cipher uses 72 of them
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        const std::string path = UseKeyFile(c.bytes);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kNone);
        EXPECT_EQ(file.path, path);
        EXPECT_EQ(file.key.View(), c.key);
    }
}

// A key generation that failed (a full disk, a broken pipe) leaves a key
// that anyone knows.
TEST_F(KeySetting, EmptyKeyIsRefused) {
    // Nothing is left once the one line break is dropped. Two line breaks would leave "\n", which
    // counts as a key in the test above. The size is printed because the bytes themselves would
    // not show in a message.
    for (const std::string bytes : {"", "\n", "\r\n"}) {
        const std::string path = UseKeyFile(bytes);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kEmpty) << bytes.size();
        EXPECT_EQ(file.path, path);
    }
}

// Text an editor saved with a byte order mark is named by its encoding; the
// same marks before bytes that are no text are a key like any other.
TEST_F(KeySetting, KeyTextWithAByteOrderMarkIsRefused) {
    using std::string_literals::operator""s;
    struct Case {
        std::string bytes;
        sysfile::KeyProblem problem;
    };
    // The s suffix keeps the NUL bytes in the strings. The literals are split before the 7 because
    // "\07" would be read as a single octal escape. A UTF-8 mark with nothing after it is refused,
    // while a lone UTF-16 mark is accepted as a key.
    const Case cases[] = {
        {"\xEF\xBB\xBFKx7#pQ2\r\n", sysfile::KeyProblem::kUtf8Bom},
        {"\xEF\xBB\xBF", sysfile::KeyProblem::kUtf8Bom},
        {"\xFF\xFEK\0x\0"
         "7\0\r\0\n\0"s,
         sysfile::KeyProblem::kUtf16},
        {"\xFE\xFF\0K\0x\0"
         "7"s,
         sysfile::KeyProblem::kUtf16},
        {"\xEF\xBB\xBF\x01\x9A\x02"s, sysfile::KeyProblem::kNone},
        {"\xFF\xFE\x41\x42\x43\0"s, sysfile::KeyProblem::kNone},
        {"\xFF\xFEK\0x"s, sysfile::KeyProblem::kNone},  // an odd length is no UTF-16
        {"\xFE\xFF"s, sysfile::KeyProblem::kNone},
    };
    for (const Case& c : cases) {
        UseKeyFile(c.bytes);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, c.problem) << ::testing::PrintToString(c.bytes);
        // A refused text must not hand out its bytes, not even without the mark.
        if (c.problem != sysfile::KeyProblem::kNone) {
            EXPECT_TRUE(file.key.Empty());
        }
    }
}

// cmd's set keeps the quotes: no file by that name, and no advice built on it.
TEST_F(KeySetting, QuotedSettingIsNamed) {
    const std::string path = UseKeyFile("Kx7#pQ2\n");
    // The second value is a pair of quotes around nothing: it counts as quoted, not as an empty
    // setting that would lead to the default file.
    for (const std::string& quoted : {"\"" + path + "\"", std::string("\"\"")}) {
        setenv(kEnv, quoted.c_str(), 1);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kQuoted) << quoted;
        EXPECT_EQ(file.path, quoted);
        EXPECT_EQ(file.key.View(), "");
    }
    // One quote is part of a name.
    setenv(kEnv, ("\"" + path).c_str(), 1);
    // No closing quote, so the name is looked up as it stands, and no such file exists.
    EXPECT_EQ(sysfile::LoadDecryptionKey().problem, sysfile::KeyProblem::kMissing);
}

TEST_F(KeySetting, MissingFileNamesIt) {
    // The second path lacks its folder as well; both must end in ENOENT and name the full path.
    for (const std::string& path : {dir_.path() + "/no-such-key", dir_.path() + "/no/key"}) {
        setenv(kEnv, path.c_str(), 1);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kMissing);
        EXPECT_EQ(file.systemError, ENOENT);
        EXPECT_EQ(file.path, path);
    }
}

// Each of these would block at the open, never end, or read as an empty key.
TEST_F(KeySetting, OnlyRegularFiles) {
    // The fifo has no writer, so a plain blocking open for reading would hang the test here.
    // /dev/zero has no end, and /dev/null would look like an empty key file.
    const std::string fifo = dir_.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        platform::FileKind kind;
    } cases[] = {{dir_.path(), platform::FileKind::kDirectory},
                 {fifo, platform::FileKind::kFifo},
                 {"/dev/zero", platform::FileKind::kDevice},
                 {"/dev/null", platform::FileKind::kDevice}};
    for (const auto& c : cases) {
        setenv(kEnv, c.path.c_str(), 1);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kNotRegular) << c.path;
        EXPECT_EQ(file.kind, c.kind) << c.path;
        EXPECT_EQ(file.key.View(), "");
    }
}

TEST_F(KeySetting, SymlinkIsJudgedByItsTarget) {
    const std::string target = UseKeyFile("Kx7#pQ2\n");
    const std::string link = dir_.path() + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // UseKeyFile left the setting on the target itself, so it has to be moved to the link.
    setenv(kEnv, link.c_str(), 1);
    sysfile::KeyFile file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kNone);
    EXPECT_EQ(file.key.View(), "Kx7#pQ2");
    // The link's own mode (0777) does not count; the target's does.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // Loaded again because the first result describes the file before the chmod.
    file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kOpenToOthers);
    EXPECT_EQ(file.mode, 0644u);
}

TEST_F(KeySetting, UnreadableFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    // Mode 0000 grants nothing to group or others, so the permission rules find no fault and the
    // failed open is what gets reported.
    UseKeyFile("Kx7#pQ2", 0000);
    const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kUnreadable);
    EXPECT_EQ(file.systemError, EACCES);
}

// Root or the running user; any other owner could have put the key there.
TEST_F(KeySetting, OwnerIsTheUserOrRoot) {
    const std::string path = UseKeyFile("Kx7#pQ2");
    EXPECT_EQ(sysfile::LoadDecryptionKey().problem, sysfile::KeyProblem::kNone);
    // The check above needs no privileges and has already run for any user; only the rest is
    // skipped.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    // 65534 is neither root nor the running user, who is root here. The mode stays 0600, so the
    // owner is the only reason left to refuse.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kWrongOwner);
    EXPECT_EQ(file.owner, 65534);
    EXPECT_EQ(file.user, 0);
    EXPECT_EQ(file.key.View(), "");
}

TEST_F(KeySetting, AnyPermissionForOthersRefusesWithoutTheKey) {
    // Read, write and execute for others are each tried alone first. 0666 also lets the group
    // write, yet it must be reported as open to others, so that problem takes precedence.
    for (const int mode : {0604, 0602, 0601, 0644, 0666}) {
        const std::string path = UseKeyFile("Kx7#pQ2", mode);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kOpenToOthers) << std::oct << mode;
        // The mode holds the permission bits alone, without the file type bits that stat puts
        // beside them.
        EXPECT_EQ(file.mode, static_cast<std::uint32_t>(mode));
        EXPECT_EQ(file.path, path);
        EXPECT_EQ(file.key.View(), "");
    }
    // The group may read (root:group 0640), but not write: any member could swap in a key.
    for (const int mode : {0660, 0620, 0670}) {
        // Others have no rights in these modes, so the group's write bit decides: 0620 grants the
        // group nothing else and is still refused.
        UseKeyFile("Kx7#pQ2", mode);
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kGroupWrites) << std::oct << mode;
        EXPECT_EQ(file.mode, static_cast<std::uint32_t>(mode));
        EXPECT_EQ(file.key.View(), "");
    }
    // In 0650 the group has read and execute (4 + 1) but not write (2), so it passes.
    for (const int mode : {0640, 0650, 0600}) {
        UseKeyFile("Kx7#pQ2", mode);
        EXPECT_EQ(sysfile::LoadDecryptionKey().problem, sysfile::KeyProblem::kNone)
            << std::oct << mode;
    }
}

TEST_F(KeySetting, OversizedFileIsRefused) {
    // The limit is inclusive: one byte more is refused with no key, not cut down to size, and
    // exactly the limit loads whole.
    UseKeyFile(std::string(sysfile::kMaxKeyFileBytes + 1, 'k'));
    sysfile::KeyFile file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kTooLarge);
    EXPECT_EQ(file.key.View(), "");
    UseKeyFile(std::string(sysfile::kMaxKeyFileBytes, 'k'));
    file = sysfile::LoadDecryptionKey();
    EXPECT_EQ(file.problem, sysfile::KeyProblem::kNone);
    // Written as a number so that a change of kMaxKeyFileBytes shows up here. The file has no line
    // break, so no byte is dropped from the count.
    EXPECT_EQ(file.key.Size(), 65536u);
}

TEST_F(KeySetting, UnsetOrEmptyFallsBackToTheDefaultFile) {
    const std::string fallback = platform::DefaultKeyFilePath();
    struct stat st {};
    // With a file at the default path the outcome would depend on that machine's key, so the test
    // only runs where there is none.
    if (stat(fallback.c_str(), &st) == 0) GTEST_SKIP() << fallback << " exists on this machine";
    // Unset and set to "" must lead to the same path; kMissing with that path shows that the
    // default was tried.
    for (const bool unset : {true, false}) {
        if (unset) {
            unsetenv(kEnv);
        } else {
            setenv(kEnv, "", 1);
        }
        const sysfile::KeyFile file = sysfile::LoadDecryptionKey();
        EXPECT_EQ(file.problem, sysfile::KeyProblem::kMissing);
        EXPECT_EQ(file.path, fallback);
    }
}

}  // namespace
