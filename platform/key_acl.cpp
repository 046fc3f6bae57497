#include "platform/key_acl.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace platform {

namespace {

// Stands for whoever owns the file, which is checked on its own.
constexpr std::string_view kOwnerRights = "S-1-3-4";

// Names for the message; the decision does not read them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kWellKnown{{
    {"S-1-1-0", "Everyone"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-32-545", "Users"},
    {"S-1-5-32-546", "Guests"},
    {"S-1-5-7", "Anonymous Logon"},
    {"S-1-5-4", "Interactive"},
    {"S-1-5-2", "Network"},
    {"S-1-5-3", "Batch"},
    {"S-1-5-6", "Service"},
    {"S-1-5-19", "LOCAL SERVICE"},
    {"S-1-5-20", "NETWORK SERVICE"},
    {"S-1-5-113", "Local account"},
    {"S-1-5-114", "Local account and member of Administrators group"},
    {"S-1-5-32-547", "Power Users"},
    {"S-1-5-32-551", "Backup Operators"},
    {"S-1-5-32-555", "Remote Desktop Users"},
    {"S-1-5-32-568", "IIS_IUSRS"},
    {"S-1-15-2-1", "ALL APPLICATION PACKAGES"},
    {"S-1-15-2-2", "ALL RESTRICTED APPLICATION PACKAGES"},
}};

// The domain groups (last number below 1000) that stand for many accounts.
constexpr std::array<std::pair<unsigned long, std::string_view>, 3> kDomainGroups{{
    {513, "Domain Users"},
    {514, "Domain Guests"},
    {515, "Domain Computers"},
}};

// Rights that change the file, its attributes or who may use it; the plain
// read rights are what a known group may have, as with a key at 0640.
constexpr std::uint32_t kChangingRights = kFileWriteData | kFileAppendData | kFileWriteEa |
                                          kFileWriteAttributes | kDelete | kWriteDac | kWriteOwner |
                                          kGenericAll | kGenericWrite;
// What no one but a known principal may hold: synchronize or reading the
// attributes alone give nothing of the key.
constexpr std::uint32_t kGuardedRights = kChangingRights | kFileReadData | kGenericRead;

// The numbers after prefix, when sid is prefix and exactly count of them.
std::optional<std::vector<unsigned long>> Numbers(std::string_view sid, std::string_view prefix,
                                                  std::size_t count) {
    if (!sid.starts_with(prefix)) return std::nullopt;
    std::vector<unsigned long> numbers;
    std::string_view rest = sid.substr(prefix.size());
    for (;;) {
        const std::size_t dash = std::min(rest.find('-'), rest.size());
        const std::string_view digits = rest.substr(0, dash);
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        unsigned long value = 0;
        for (const char c : digits) value = value * 10 + static_cast<unsigned long>(c - '0');
        numbers.push_back(value);
        if (dash == rest.size()) break;
        rest = rest.substr(dash + 1);
    }
    if (numbers.size() != count) return std::nullopt;
    return numbers;
}

// An account or group of a machine or a domain: S-1-5-21-a-b-c-RID.
std::optional<unsigned long> DomainRid(std::string_view sid) {
    const auto numbers = Numbers(sid, "S-1-5-21-", 4);
    if (!numbers) return std::nullopt;
    return numbers->back();
}

// One principal: never a group that many accounts or services share.
bool IsKnownPrincipal(std::string_view sid, std::string_view ownerSid) {
    if (sid == ownerSid || sid == kSystemSid || sid == kAdministratorsSid || sid == kOwnerRights)
        return true;
    // The built-in Administrator (500), Domain Admins (512), and the accounts
    // and groups made on the machine or in the domain (from 1000 on).
    if (const auto rid = DomainRid(sid)) return *rid == 500 || *rid == 512 || *rid >= 1000;
    // NT SERVICE\name and IIS APPPOOL\name: one service, one pool (S-1-5-80-0
    // is all services).
    return Numbers(sid, "S-1-5-80-", 5).has_value() || Numbers(sid, "S-1-5-82-", 5).has_value();
}

bool IsTrusted(std::string_view sid, std::string_view callerSid) {
    return sid == callerSid || sid == kSystemSid || sid == kAdministratorsSid;
}

}  // namespace

std::string_view BroadGroupName(std::string_view sid) {
    for (const auto& [groupSid, name] : kWellKnown)
        if (sid == groupSid) return name;
    if (const auto rid = DomainRid(sid)) {
        for (const auto& [groupRid, name] : kDomainGroups)
            if (*rid == groupRid) return name;
    }
    return {};
}

std::optional<AccessEntry> DecideForeignWriter(
    std::string_view ownerSid, std::string_view callerSid,
    const std::optional<std::vector<AccessEntry>>& dacl) {
    if (!dacl) return AccessEntry{"S-1-1-0", kGenericAll, true};
    for (const AccessEntry& entry : *dacl) {
        if (!entry.allow || (entry.mask & kChangingRights) == 0) continue;
        if (IsTrusted(entry.sid, callerSid) || entry.sid == ownerSid || entry.sid == kOwnerRights)
            continue;
        return entry;
    }
    return std::nullopt;
}

KeyAclVerdict DecideKeyAcl(std::string_view ownerSid, std::string_view callerSid,
                           const std::optional<std::vector<AccessEntry>>& dacl) {
    KeyAclVerdict verdict;
    if (!dacl) {
        verdict.problem = KeyAclProblem::kNullDacl;
        return verdict;
    }
    for (const AccessEntry& entry : *dacl) {
        if (!entry.allow || (entry.mask & kGuardedRights) == 0) continue;
        if (entry.sid.empty())
            verdict.problem = KeyAclProblem::kUnreadableSid;
        else if (!IsKnownPrincipal(entry.sid, ownerSid))
            verdict.problem = KeyAclProblem::kBroadGroup;
        else if (!IsTrusted(entry.sid, callerSid) && entry.sid != kOwnerRights &&
                 (entry.mask & kChangingRights) != 0)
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
