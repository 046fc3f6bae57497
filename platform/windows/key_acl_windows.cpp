/*
 * Reads the owner and access list of an open key file and turns them into plain data: SIDs as
 * strings, access masks and an allowed flag. DecideKeyAcl then judges them against the account
 * running the process. Whatever cannot be read or interpreted on the way ends as a kUnreadable
 * verdict with a system error code.
 */
#include <io.h>
#include <windows.h>
// After windows.h, which these need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/key_acl.h"

namespace platform {

namespace {

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// Empty when the SID cannot be converted. The system allocates the text, and the returned string
// is a copy made before owned frees it.
std::string SidString(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return {};
    const std::unique_ptr<char, LocalFreeDeleter> owned(text);
    return text;
}

KeyAclVerdict Unreadable(DWORD error) {
    KeyAclVerdict verdict;
    verdict.problem = KeyAclProblem::kUnreadable;
    verdict.systemError = error;
    return verdict;
}

// The account of the process token: the one whose own key this may be.
std::string CallerSid(DWORD& error) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        error = GetLastError();
        return {};
    }
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; it only fills in the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size > 0 ? size : 1]);
    std::string sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        sid = SidString(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid);
    else
        error = GetLastError();
    CloseHandle(token);
    return sid;
}

}  // namespace

KeyAclVerdict CheckKeyFileAcl(void* handle) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) return Unreadable(got);
    const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);

    // Preset for the case where no call reports a code, such as a missing owner; CallerSid
    // overwrites it only on its own failures.
    DWORD error = ERROR_INVALID_SID;
    const std::string callerSid = CallerSid(error);
    const std::string ownerSid = owner != nullptr ? SidString(owner) : std::string();
    if (callerSid.empty() || ownerSid.empty()) return Unreadable(error);

    // Two cases must stay apart: without a DACL Windows grants everyone full access, and entries
    // stays nullopt; a DACL with no entries grants nobody access, and gives an empty vector.
    std::optional<std::vector<AccessEntry>> entries;
    if (dacl != nullptr) {
        entries.emplace();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
                return Unreadable(GetLastError());
            // An inherit-only entry is for the files of a folder, not for this one.
            if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
            // Allowed and denied entries share their layout up to the SID.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
                header->AceType != ACCESS_DENIED_ACE_TYPE)
                // Object and callback entries do not occur on files: not judged, so refused.
                return Unreadable(ERROR_NOT_SUPPORTED);
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            entries->push_back(
                {SidString(&ace->SidStart), ace->Mask, header->AceType == ACCESS_ALLOWED_ACE_TYPE});
        }
    }
    return DecideKeyAcl(ownerSid, callerSid, entries);
}

// Judges the file already open rather than a path, which could name another file by now. The
// handle still belongs to the stream and is not closed here.
std::optional<KeyAclVerdict> CheckOpenedKeyFileAcl(std::FILE* file) {
    return CheckKeyFileAcl(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

}  // namespace platform
