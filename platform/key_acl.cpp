#include "platform/key_acl.h"

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kSystem = "S-1-5-18";
constexpr std::string_view kAdministrators = "S-1-5-32-544";
// Stands for whoever owns the file, which is checked on its own.
constexpr std::string_view kOwnerRights = "S-1-3-4";

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kBroadGroups{{
    {"S-1-1-0", "Everyone"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-32-545", "Users"},
    {"S-1-5-32-546", "Guests"},
    {"S-1-5-7", "Anonymous Logon"},
    {"S-1-5-4", "Interactive"},
    {"S-1-5-2", "Network"},
}};

// Rights that change the file, its attributes or who may use it; the plain
// read rights are what a named group may have, as with a key at 0640.
constexpr std::uint32_t kFileWriteData = 0x2;
constexpr std::uint32_t kFileAppendData = 0x4;
constexpr std::uint32_t kFileWriteEa = 0x10;
constexpr std::uint32_t kFileWriteAttributes = 0x100;
constexpr std::uint32_t kDelete = 0x10000;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kWriteOwner = 0x80000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kChangingRights = kFileWriteData | kFileAppendData | kFileWriteEa |
                                          kFileWriteAttributes | kDelete | kWriteDac | kWriteOwner |
                                          kGenericAll | kGenericWrite;

// S-1-5-21-<domain or machine>-513: the Domain Users (or a machine's None) group.
bool IsDomainUsers(std::string_view sid) {
    constexpr std::string_view kPrefix = "S-1-5-21-";
    constexpr std::string_view kSuffix = "-513";
    return sid.size() > kPrefix.size() + kSuffix.size() && sid.starts_with(kPrefix) &&
           sid.ends_with(kSuffix);
}

bool IsTrusted(std::string_view sid, std::string_view callerSid) {
    return sid == callerSid || sid == kSystem || sid == kAdministrators;
}

}  // namespace

std::string_view BroadGroupName(std::string_view sid) {
    for (const auto& [groupSid, name] : kBroadGroups)
        if (sid == groupSid) return name;
    if (IsDomainUsers(sid)) return "Domain Users";
    return {};
}

KeyAclVerdict DecideKeyAcl(std::string_view ownerSid, std::string_view callerSid,
                           const std::optional<std::vector<AccessEntry>>& dacl) {
    KeyAclVerdict verdict;
    if (!dacl) {
        verdict.problem = KeyAclProblem::kNullDacl;
        return verdict;
    }
    for (const AccessEntry& entry : *dacl) {
        if (!entry.allow || entry.mask == 0 || IsTrusted(entry.sid, callerSid)) continue;
        if (!BroadGroupName(entry.sid).empty())
            verdict.problem = KeyAclProblem::kBroadGroup;
        else if (entry.sid != kOwnerRights && (entry.mask & kChangingRights) != 0)
            verdict.problem = KeyAclProblem::kChangeableByOther;
        else
            continue;
        verdict.sid = entry.sid;
        verdict.mask = entry.mask;
        return verdict;
    }
    // As on POSIX: someone else could have put the key in place.
    if (!IsTrusted(ownerSid, callerSid)) {
        verdict.problem = KeyAclProblem::kForeignOwner;
        verdict.sid = std::string(ownerSid);
    }
    return verdict;
}

}  // namespace platform
