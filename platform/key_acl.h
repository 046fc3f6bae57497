// Whether a key file's owner and access list keep it to the caller: the
// Windows form of "no rights for others, owned by the caller or root". The
// decision is plain data so that every build can test it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The two principals that may always hold a key: the system and the
// Administrators group.
inline constexpr std::string_view kSystemSid = "S-1-5-18";
inline constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";

// The bits of a Windows access mask on a file, as the decision below weighs
// them and icacls names them (in brackets).
inline constexpr std::uint32_t kFileReadData = 0x1;                // RD
inline constexpr std::uint32_t kFileWriteData = 0x2;               // WD
inline constexpr std::uint32_t kFileAppendData = 0x4;              // AD
inline constexpr std::uint32_t kFileReadEa = 0x8;                  // REA
inline constexpr std::uint32_t kFileWriteEa = 0x10;                // WEA
inline constexpr std::uint32_t kFileExecute = 0x20;                // X
inline constexpr std::uint32_t kFileDeleteChild = 0x40;            // DC
inline constexpr std::uint32_t kFileReadAttributes = 0x80;         // RA
inline constexpr std::uint32_t kFileWriteAttributes = 0x100;       // WA
inline constexpr std::uint32_t kDelete = 0x10000;                  // D
inline constexpr std::uint32_t kReadControl = 0x20000;             // RC
inline constexpr std::uint32_t kWriteDac = 0x40000;                // WDAC
inline constexpr std::uint32_t kWriteOwner = 0x80000;              // WO
inline constexpr std::uint32_t kSynchronize = 0x100000;            // S
inline constexpr std::uint32_t kAccessSystemSecurity = 0x1000000;  // AS
inline constexpr std::uint32_t kMaximumAllowed = 0x2000000;        // MA
inline constexpr std::uint32_t kGenericAll = 0x10000000;           // GA
inline constexpr std::uint32_t kGenericExecute = 0x20000000;       // GE
inline constexpr std::uint32_t kGenericWrite = 0x40000000;         // GW
inline constexpr std::uint32_t kGenericRead = 0x80000000;          // GR

// One entry of a file's DACL, its SID in string form ("S-1-5-18").
struct AccessEntry {
    std::string sid;
    std::uint32_t mask = 0;
    bool allow = true;
};

enum class KeyAclProblem {
    kNone,
    kNullDacl,           // no DACL at all: every account has every right
    kBroadGroup,         // a SID that is no one known principal (Everyone, Users...) has rights
    kUnreadableSid,      // an entry whose SID could not be read has rights
    kChangeableByOther,  // a known account other than the trusted ones may change it
    kForeignOwner,       // owned by neither the caller, SYSTEM nor Administrators
    kUnreadable,         // the owner or the DACL could not be read (systemError says why)
};

struct KeyAclVerdict {
    KeyAclProblem problem = KeyAclProblem::kNone;
    std::string sid;         // the owner or the entry's SID the problem is about
    std::uint32_t mask = 0;  // the entry's rights
    std::uint32_t systemError = 0;

    bool Ok() const { return problem == KeyAclProblem::kNone; }
};

// Decides on the owner and the DACL (nullopt: a NULL DACL) for a caller. Deny
// entries only take rights away and are not looked at. Only known principals
// may hold a right to read or change the data, the ACL or the owner: the
// owner, SYSTEM, Administrators, the accounts and groups of a machine or a
// domain (S-1-5-21-a-b-c-RID, RID 500, 512 or from 1000 on), one service
// (S-1-5-80-...) or one application pool (S-1-5-82-...). Every other SID
// (the well-known groups, LOCAL SERVICE and NETWORK SERVICE, which many
// services share, the capabilities S-1-15-...) is refused, as is an entry
// whose SID could not be read (an empty sid).
KeyAclVerdict DecideKeyAcl(std::string_view ownerSid, std::string_view callerSid,
                           const std::optional<std::vector<AccessEntry>>& dacl);

// For a file others must not change (statements, connection data): the first
// entry that lets someone change it who could not hold the key's right to,
// i.e. other than its owner, the caller, SYSTEM and Administrators; reading
// is anyone's. A NULL DACL gives Everyone with every right.
std::optional<AccessEntry> DecideForeignWriter(std::string_view ownerSid,
                                               std::string_view callerSid,
                                               const std::optional<std::vector<AccessEntry>>& dacl);

// The English name of a well-known SID ("Everyone"), empty for others.
std::string_view BroadGroupName(std::string_view sid);

// The decision for a key file open for reading, where the host keeps access
// in ACLs rather than in modes (Windows); nullopt where it does not (POSIX,
// whose modes and owners platform::OpenedFile holds).
std::optional<KeyAclVerdict> CheckOpenedKeyFileAcl(std::FILE* file);

#ifdef _WIN32
// The decision for the file open on handle (a Win32 HANDLE, opened with at
// least READ_CONTROL) and the account this process runs as.
KeyAclVerdict CheckKeyFileAcl(void* handle);
#endif

}  // namespace platform
