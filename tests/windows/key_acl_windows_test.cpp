// The ACL check on real files: Wine gives a file's POSIX mode as its DACL, so
// the host's chmod stands in for icacls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/key_acl.h"

namespace {

// The verdict for the file that the variable names, or nullopt when unset.
std::optional<platform::KeyAclVerdict> VerdictFor(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return std::nullopt;
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const platform::KeyAclVerdict verdict = platform::CheckKeyFileAcl(file);
    CloseHandle(file);
    return verdict;
}

TEST(KeyFileAcl, OwnerOnlyModeIsAccepted) {
    const auto verdict = VerdictFor("ZANDOREX_WINE_KEY_0600");
    if (!verdict) GTEST_SKIP() << "ZANDOREX_WINE_KEY_0600 is unset (scripts/test-windows sets it)";
    EXPECT_TRUE(verdict->Ok()) << static_cast<int>(verdict->problem) << " " << verdict->sid;
}

TEST(KeyFileAcl, WorldReadableModeIsRefusedForEveryone) {
    const auto verdict = VerdictFor("ZANDOREX_WINE_KEY_0644");
    if (!verdict) GTEST_SKIP() << "ZANDOREX_WINE_KEY_0644 is unset (scripts/test-windows sets it)";
    EXPECT_EQ(verdict->problem, platform::KeyAclProblem::kBroadGroup);
    EXPECT_EQ(verdict->sid, "S-1-1-0");
}

// A file made by Windows itself, in the test's own folder: no broad grant.
TEST(KeyFileAcl, ReadsTheHandleOfANewFile) {
    char dir[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof dir, dir), 0u);
    const std::string path = std::string(dir) + "zx-key-acl.tmp";
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const platform::KeyAclVerdict verdict = platform::CheckKeyFileAcl(file);
    CloseHandle(file);
    DeleteFileA(path.c_str());
    EXPECT_NE(verdict.problem, platform::KeyAclProblem::kUnreadable) << verdict.systemError;
}

}  // namespace
