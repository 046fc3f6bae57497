/*
 * Checks the decisions on who may read a key file and who may change a file that others must not
 * alter. Both take the owner, the caller and the access entries as SID strings and right masks, so
 * tables of made-up ACLs take the place of real files and accounts. An absent entry list means a
 * file without a DACL and differs from an empty one. DecideKeyAcl yields a problem, the SID it
 * concerns and the rights, and BroadGroupName turns such a SID into a readable name;
 * DecideForeignWriter names one who may write, if there is one.
 */
#include "platform/key_acl.h"

#include <gtest/gtest.h>

namespace {

using platform::AccessEntry;
using platform::DecideKeyAcl;
using platform::KeyAclProblem;

constexpr const char* kCaller = "S-1-5-21-1111-2222-3333-1001";
constexpr const char* kOtherUser = "S-1-5-21-1111-2222-3333-1002";
constexpr const char* kOperators = "S-1-5-21-1111-2222-3333-1105";  // a named group
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdmins = "S-1-5-32-544";
// Has the bit for reading data (0x1) but neither of those that the cases below treat as a change,
// 0x2 and 0x40000.
constexpr std::uint32_t kRead = 0x120089;  // FILE_GENERIC_READ
constexpr std::uint32_t kFull = 0x1f01ff;  // FILE_ALL_ACCESS
// A generic right sets none of the specific file bits, so a test for 0x1 alone would miss it.
constexpr std::uint32_t kGenericRead = 0x80000000;

// A broad group may not even read; a single named user or group may read but not change; the
// caller, SYSTEM and Administrators are accepted as owners. For example, kOtherUser with generic
// read passes, while the same SID with kRead | 0x2 gives kChangeableByOther.
TEST(KeyAcl, Decisions) {
    const struct {
        const char* what;
        std::string owner;
        // Each entry is a SID and its rights; a third value of false makes it a deny, which grants
        // nothing.
        std::vector<AccessEntry> entries;
        KeyAclProblem problem;
        // Empty for kNone, and for kUnreadableSid too, where there is no SID to name.
        std::string sid;  // the one named in the verdict
    } cases[] = {
        {"caller and SYSTEM only (0600 under Wine)",
         kCaller,
         {{kCaller, kFull}, {kSystem, kFull}},
         KeyAclProblem::kNone,
         ""},
        {"icacls /inheritance:r with Administrators",
         kAdmins,
         {{kAdmins, kFull}, {kSystem, kFull}, {kCaller, kRead}},
         KeyAclProblem::kNone,
         ""},
        {"owned by SYSTEM, read by a named group (root:group 0640)",
         kSystem,
         {{kSystem, kFull}, {kOperators, kRead}},
         KeyAclProblem::kNone,
         ""},
        {"generic read for another user",
         kCaller,
         {{kOtherUser, kGenericRead}},
         KeyAclProblem::kNone,
         ""},
        {"no entries at all: nobody may open it", kCaller, {}, KeyAclProblem::kNone, ""},
        {"Everyone read (0644 under Wine)",
         kCaller,
         {{kCaller, kFull}, {"S-1-1-0", kRead}},
         KeyAclProblem::kBroadGroup,
         "S-1-1-0"},
        {"Users inherited from Program Files",
         kAdmins,
         {{kAdmins, kFull}, {"S-1-5-32-545", kRead}},
         KeyAclProblem::kBroadGroup,
         "S-1-5-32-545"},
        {"Authenticated Users modify",
         kCaller,
         {{"S-1-5-11", 0x1301bf}},
         KeyAclProblem::kBroadGroup,
         "S-1-5-11"},
        // Neither reads nor changes the data, the ACL or the owner.
        {"only Synchronize and Read Attributes for Guests",
         kCaller,
         {{"S-1-5-32-546", 0x100080}},
         KeyAclProblem::kNone,
         ""},
        {"only Read Data for Guests",
         kCaller,
         {{"S-1-5-32-546", 0x1}},
         KeyAclProblem::kBroadGroup,
         "S-1-5-32-546"},
        {"Anonymous Logon", kCaller, {{"S-1-5-7", kRead}}, KeyAclProblem::kBroadGroup, "S-1-5-7"},
        {"Interactive", kCaller, {{"S-1-5-4", kRead}}, KeyAclProblem::kBroadGroup, "S-1-5-4"},
        {"Network", kCaller, {{"S-1-5-2", kRead}}, KeyAclProblem::kBroadGroup, "S-1-5-2"},
        {"Domain Users",
         kCaller,
         {{"S-1-5-21-1111-2222-3333-513", kRead}},
         KeyAclProblem::kBroadGroup,
         "S-1-5-21-1111-2222-3333-513"},
        {"a deny for Everyone takes away only",
         kCaller,
         {{"S-1-1-0", kFull, false}, {kCaller, kFull}},
         KeyAclProblem::kNone,
         ""},
        {"an entry without rights grants nothing",
         kCaller,
         {{"S-1-1-0", 0}},
         KeyAclProblem::kNone,
         ""},
        {"another user may write",
         kCaller,
         {{kOtherUser, kRead | 0x2}},
         KeyAclProblem::kChangeableByOther,
         kOtherUser},
        {"a named group may change the ACL",
         kSystem,
         {{kOperators, kRead | 0x40000}},
         KeyAclProblem::kChangeableByOther,
         kOperators},
        {"another user has generic all",
         kCaller,
         {{kOtherUser, 0x10000000}},
         KeyAclProblem::kChangeableByOther,
         kOtherUser},
        {"OWNER RIGHTS full: the owner is judged itself",
         kCaller,
         {{"S-1-3-4", kFull}},
         KeyAclProblem::kNone,
         ""},
        {"owned by another user",
         kOtherUser,
         {{kCaller, kFull}},
         KeyAclProblem::kForeignOwner,
         kOtherUser},
        {"a broad grant is named before a foreign owner",
         kOtherUser,
         {{"S-1-1-0", kRead}},
         KeyAclProblem::kBroadGroup,
         "S-1-1-0"},
        {"Domain Admins and the built-in Administrator may read",
         kCaller,
         {{"S-1-5-21-1111-2222-3333-512", kRead}, {"S-1-5-21-1111-2222-3333-500", kRead}},
         KeyAclProblem::kNone,
         ""},
        {"a service's own account and an application pool may read",
         kCaller,
         {{"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", kRead},
          {"S-1-5-82-3006700770-424185619-1745488364-794895919-4004696415", kRead}},
         KeyAclProblem::kNone,
         ""},
        {"an entry whose SID cannot be read",
         kCaller,
         {{kCaller, kFull}, {"", kRead}},
         KeyAclProblem::kUnreadableSid,
         ""},
        {"Domain Admins is not Administrators",
         "S-1-5-21-1111-2222-3333-512",
         {{kCaller, kFull}},
         KeyAclProblem::kForeignOwner,
         "S-1-5-21-1111-2222-3333-512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The vector becomes an optional that holds a value even when the vector is empty. An
        // empty list lets nobody in and passes, whereas std::nullopt would give kNullDacl.
        const auto verdict = DecideKeyAcl(c.owner, kCaller, c.entries);
        EXPECT_EQ(verdict.problem, c.problem);
        EXPECT_EQ(verdict.sid, c.sid);
    }
}

// Every SID that is not one known principal, each with read rights only:
// groups that many accounts or services share, and capabilities.
TEST(KeyAcl, OnlyKnownPrincipalsMayRead) {
    // Several entries differ from an accepted SID only in shape, so matching a prefix or an ending
    // is not enough: S-1-5-32-544-1 starts like Administrators, S-1-5-21-1111-2222-1001 lacks one
    // domain number, and S-1-5-80-1-2-3-4 has four numbers after the 80 where the service account
    // accepted above has five.
    const char* const refused[] = {
        "S-1-15-2-1",                   // ALL APPLICATION PACKAGES, inherited from Program Files
        "S-1-15-2-2",                   // ALL RESTRICTED APPLICATION PACKAGES
        "S-1-15-3-1",                   // a capability
        "S-1-5-6",                      // Service
        "S-1-5-3",                      // Batch
        "S-1-5-32-555",                 // Remote Desktop Users
        "S-1-5-32-547",                 // Power Users
        "S-1-5-32-551",                 // Backup Operators
        "S-1-5-113",                    // Local account
        "S-1-5-19",                     // LOCAL SERVICE
        "S-1-5-20",                     // NETWORK SERVICE
        "S-1-5-32-568",                 // IIS_IUSRS
        "S-1-5-21-1111-2222-3333-514",  // Domain Guests
        "S-1-5-21-1111-2222-3333-515",  // Domain Computers
        "S-1-5-21-1111-2222-3333-999",  // below 1000 and not 500 or 512
        "S-1-5-21-1111-2222-1001",      // a look-alike of an account
        "S-1-5-21-1111-2222-3333-1001-5",
        "S-1-5-80-0",  // ALL SERVICES
        "S-1-5-80-1-2-3-4",
        "S-1-5-82-0",
        "S-1-5-83-1-2-3-4-5",  // a virtual machine
        "S-1-5-32-544-1",
        "S-1-2-0",  // LOCAL
        "S-1-3-0",  // CREATOR OWNER on the file itself
    };
    for (const char* sid : refused) {
        SCOPED_TRACE(sid);
        // kGenericRead must count as reading without the specific bits. kFull must still give
        // kBroadGroup, not kChangeableByOther: the broad group is what gets reported even where
        // the rights also allow changes.
        for (const std::uint32_t mask : {kRead, kGenericRead, kFull}) {
            // The outermost braces make the optional, the next pair the vector. The caller's
            // acceptable entry comes first, so the verdict has to pass over it and name the
            // second.
            const auto verdict = DecideKeyAcl(kCaller, kCaller, {{{kCaller, kFull}, {sid, mask}}});
            EXPECT_EQ(verdict.problem, KeyAclProblem::kBroadGroup);
            EXPECT_EQ(verdict.sid, sid);
        }
    }
    // The caller itself must be one: a key read by LOCAL SERVICE is read by many services.
    EXPECT_EQ(DecideKeyAcl(kSystem, "S-1-5-19", {{{"S-1-5-19", kRead}}}).problem,
              KeyAclProblem::kBroadGroup);
}

// Windows gives everyone full access to a file with a NULL DACL, so no owner can make it
// acceptable, not even SYSTEM, which the table above accepts as one.
TEST(KeyAcl, NullDaclIsRefusedWhoeverOwnsIt) {
    EXPECT_EQ(DecideKeyAcl(kCaller, kCaller, std::nullopt).problem, KeyAclProblem::kNullDacl);
    EXPECT_EQ(DecideKeyAcl(kSystem, kCaller, std::nullopt).problem, KeyAclProblem::kNullDacl);
}

TEST(KeyAcl, VerdictCarriesTheRights) {
    const auto verdict = DecideKeyAcl(kCaller, kCaller, {{{"S-1-5-32-545", kRead}}});
    EXPECT_EQ(verdict.mask, kRead);
    EXPECT_EQ(platform::BroadGroupName(verdict.sid), "Users");
}

// A file others must not change: anyone may read it; only its owner, the
// caller, SYSTEM and Administrators may change it.
TEST(ForeignWriter, Decisions) {
    // This bit alone makes a writer, and kModify contains it: 0x1301bf & 0x2 is 0x2.
    constexpr std::uint32_t kWriteData = 0x2;
    constexpr std::uint32_t kModify = 0x1301bf;
    const struct {
        const char* what;
        // std::nullopt is a file without a DACL. That lets everyone write, so the expected writer
        // is Everyone, S-1-1-0, though no entry names it.
        std::optional<std::vector<AccessEntry>> entries;
        std::string writer;  // empty: none
    } cases[] = {
        {"Users and Everyone read",
         {{{kCaller, kFull}, {"S-1-5-32-545", kRead}, {"S-1-1-0", kRead}}},
         ""},
        {"SYSTEM, Administrators and the owner change",
         {{{kSystem, kFull}, {kAdmins, kFull}, {kOtherUser, kFull}}},
         ""},
        {"Authenticated Users modify (a folder at C:\\)",
         {{{kCaller, kFull}, {"S-1-5-11", kModify}}},
         "S-1-5-11"},
        {"Everyone writes data only", {{{"S-1-1-0", kWriteData}}}, "S-1-1-0"},
        {"a named group writes", {{{kOperators, kModify}}}, kOperators},
        {"a denied write is no right", {{{"S-1-1-0", kFull, false}}}, ""},
        {"no DACL", std::nullopt, "S-1-1-0"},
    };
    for (const auto& c : cases) {
        // The owner here is kOtherUser, not the caller, so its kFull entry shows that an owner may
        // change the file even when it is another account. For a key file the same owner would
        // give kForeignOwner.
        const auto writer = platform::DecideForeignWriter(kOtherUser, kCaller, c.entries);
        EXPECT_EQ(writer ? writer->sid : std::string(), c.writer) << c.what;
    }
}

// An empty result means there is no group name for the SID. The domain numbers do not matter, so
// 9-8-7 serves as well as any, but the last number must match as a whole.
TEST(KeyAcl, BroadGroupNames) {
    EXPECT_EQ(platform::BroadGroupName("S-1-1-0"), "Everyone");
    EXPECT_EQ(platform::BroadGroupName("S-1-5-21-9-8-7-513"), "Domain Users");
    // Look-alikes of the domain's Users group are named accounts.
    EXPECT_EQ(platform::BroadGroupName("S-1-5-21-9-8-7-1513"), "");
    // The ending 513 is right but the three domain numbers before it are missing, so this is not
    // Domain Users.
    EXPECT_EQ(platform::BroadGroupName("S-1-5-21-513"), "");
    EXPECT_EQ(platform::BroadGroupName(kSystem), "");
    EXPECT_EQ(platform::BroadGroupName("S-1-15-2-1"), "ALL APPLICATION PACKAGES");
    EXPECT_EQ(platform::BroadGroupName("S-1-5-21-9-8-7-515"), "Domain Computers");
}

}  // namespace
