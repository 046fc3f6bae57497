#include <io.h>
#include <windows.h>
// After windows.h, which these need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/file.h"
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

namespace {

struct FileAcl {
    std::string ownerSid;
    std::string callerSid;
    std::optional<std::vector<AccessEntry>> entries;  // none: a NULL DACL
};

// The owner and the DACL of the file open on handle, and the caller; 0 or
// the system's error.
DWORD ReadFileAcl(HANDLE handle, FileAcl& acl) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) return got;
    const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);

    DWORD error = ERROR_INVALID_SID;
    acl.callerSid = CallerSid(error);
    acl.ownerSid = owner != nullptr ? SidString(owner) : std::string();
    if (acl.callerSid.empty() || acl.ownerSid.empty()) return error;

    if (dacl != nullptr) {
        acl.entries.emplace();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) return GetLastError();
            // An inherit-only entry is for the files of a folder, not for this one.
            if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
            // Allowed and denied entries share their layout up to the SID.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
                header->AceType != ACCESS_DENIED_ACE_TYPE)
                // Object and callback entries do not occur on files: not judged, so refused.
                return ERROR_NOT_SUPPORTED;
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            acl.entries->push_back(
                {SidString(&ace->SidStart), ace->Mask, header->AceType == ACCESS_ALLOWED_ACE_TYPE});
        }
    }
    return 0;
}

}  // namespace

KeyAclVerdict CheckKeyFileAcl(void* handle) {
    FileAcl acl;
    if (const DWORD error = ReadFileAcl(static_cast<HANDLE>(handle), acl); error != 0)
        return Unreadable(error);
    return DecideKeyAcl(acl.ownerSid, acl.callerSid, acl.entries);
}

ForeignWriter ForeignWriterOf(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Not there or not to be opened: reading it says why.
    if (handle == INVALID_HANDLE_VALUE) return {};
    FileAcl acl;
    // A device or a pipe is refused when read, and says so.
    const DWORD error =
        GetFileType(handle) == FILE_TYPE_DISK ? ReadFileAcl(handle, acl) : ERROR_NOT_SUPPORTED;
    CloseHandle(handle);
    ForeignWriter writer;
    if (error != 0) return writer;
    if (const auto entry = DecideForeignWriter(acl.ownerSid, acl.callerSid, acl.entries)) {
        writer.kind = ForeignWriter::Kind::kAccount;
        writer.sid = entry->sid;
        writer.mask = entry->mask;
    }
    return writer;
}

// Judges the file already open rather than a path, which could name another file by now. The
// handle still belongs to the stream and is not closed here.
std::optional<KeyAclVerdict> CheckOpenedKeyFileAcl(std::FILE* file) {
    return CheckKeyFileAcl(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

}  // namespace platform
