#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {

// No POSIX modes or owners here: a key file's ACL is checked on its own
// (platform::CheckOpenedKeyFileAcl).
OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    ClearSystemError();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        const int error = LastSystemError();
        // The C runtime opens no folder and says EACCES: a folder is named as one.
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            opened.kind = FileKind::kDirectory;
            return opened;
        }
        opened.error = error;
        return opened;
    }
    // CON, NUL, COM1 or a pipe open like files; only a disk file ends.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: {
            opened.kind = FileKind::kRegular;
            LARGE_INTEGER size{};
            if (GetFileSizeEx(handle, &size) && size.QuadPart > 0)
                opened.size = static_cast<std::uint64_t>(size.QuadPart);
            opened.file.reset(f);
            return opened;
        }
        case FILE_TYPE_CHAR:
            opened.kind = FileKind::kDevice;
            break;
        case FILE_TYPE_PIPE:
            opened.kind = FileKind::kFifo;
            break;
        default:
            break;
    }
    std::fclose(f);
    return opened;
}

std::int64_t EffectiveUserId() {
    return -1;
}

std::optional<GroupBarrier> FindGroupBarrier(const std::string&) {
    return std::nullopt;
}

namespace {

struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(static_cast<HANDLE>(handle)); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

UniqueHandle Open(const std::string& path, DWORD access, DWORD creation) {
    const HANDLE h =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace

int ReplaceFileBytes(const std::string& path, std::string_view bytes) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    {
        const UniqueHandle original = Open(path, READ_CONTROL, OPEN_EXISTING);
        if (!original) return static_cast<int>(GetLastError());
        if (GetFileType(original.get()) != FILE_TYPE_DISK) return ERROR_INVALID_PARAMETER;
        const DWORD got = GetSecurityInfo(original.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (got != ERROR_SUCCESS) return static_cast<int>(got);
    }
    const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision))
        return static_cast<int>(GetLastError());
    // Inherited entries come from the same folder again; a protected list stays as it is.
    const SECURITY_INFORMATION daclKind =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);

    const std::string temp = path + ".zandorex-" + std::to_string(GetCurrentProcessId());
    UniqueHandle file = Open(temp, GENERIC_WRITE | WRITE_DAC, CREATE_NEW);
    if (!file) return static_cast<int>(GetLastError());
    const auto fail = [&](DWORD error) {
        file.reset();
        DeleteFileA(temp.c_str());
        return static_cast<int>(error);
    };
    const DWORD set =
        SetSecurityInfo(file.get(), SE_FILE_OBJECT, daclKind, nullptr, nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) return fail(set);
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr) || wrote == 0)
            return fail(GetLastError());
        bytes.remove_prefix(wrote);
    }
    if (!FlushFileBuffers(file.get())) return fail(GetLastError());
    file.reset();
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return 0;
}

bool StandardInputIsStandardOutput() {
    BY_HANDLE_FILE_INFORMATION in{}, out{};
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return GetFileType(input) == FILE_TYPE_DISK && GetFileType(output) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(input, &in) && GetFileInformationByHandle(output, &out) &&
           in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
           in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

}  // namespace platform
