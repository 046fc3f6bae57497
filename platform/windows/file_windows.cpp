/*
 * Opens files for reading and sorts them by kind, and replaces a file's bytes without ever leaving
 * a half-written file under its name. The replacement is built in a temporary file beside the
 * original, given the original's access list and attributes, flushed, and then moved over it.
 * Until the move, the original keeps its bytes, and a failure on the way removes the temporary
 * file. Win32 error codes travel back in the results.
 */
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {

// No POSIX modes or owners here: a key file's ACL is checked on its own
// (platform::CheckOpenedKeyFileAcl).
OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    // LastSystemError reads a code that stays set between calls; cleared here, it cannot report an
    // older failure as this one's.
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
            // An empty file, or one whose size cannot be read, keeps the default size and still
            // counts as regular.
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
    // Only a disk file is handed to the caller; for the other kinds the stream is closed here and
    // the kind alone is returned.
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
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, which a unique_ptr would take for a
    // handle and close; as null it tests false.
    return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace

namespace {

FileReplaced Failed(DWORD error, std::optional<FileRight> right = std::nullopt) {
    FileReplaced failed;
    // A WriteFile that succeeds with nothing written may leave the last error 0; the result must
    // still carry a code.
    failed.error = error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
    failed.right = right;
    return failed;
}

// Masks out what cannot be set through the basic information: 0x821 (compressed, archive,
// read-only) is kept as 0x21.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The handle needs DELETE access. The mark can be taken back as long as the handle is open.
bool DeleteOnClose(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

FileReplaced ReplaceFileBytes(const std::string& path, std::string_view bytes,
                              const std::function<bool()>& mayTakeItsPlace) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD attributes = 0;
    {
        // The block closes this handle before the move, which an open handle on the target can
        // make fail.
        const UniqueHandle original =
            Open(path, READ_CONTROL | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
        if (!original) return Failed(GetLastError());
        if (GetFileType(original.get()) != FILE_TYPE_DISK) return Failed(ERROR_INVALID_PARAMETER);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(original.get(), &info)) return Failed(GetLastError());
        // The move replaces one name only: the other hard links would keep the old bytes, so the
        // file is refused with its link count.
        if (info.nNumberOfLinks > 1) {
            FileReplaced refused;
            refused.links = info.nNumberOfLinks;
            return refused;
        }
        attributes = info.dwFileAttributes & kKeptAttributes;
        const DWORD got = GetSecurityInfo(original.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (got != ERROR_SUCCESS) return Failed(got, FileRight::kAccessList);
    }
    // dacl points into this descriptor, so it must live until SetSecurityInfo has used it.
    const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision))
        return Failed(GetLastError(), FileRight::kAccessList);
    // Inherited entries come from the same folder again; a protected list stays as it is.
    const SECURITY_INFORMATION daclKind =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);

    // In the same folder, so the move stays on one volume: a.txt in process 4120 gives
    // a.txt.zandorex-4120.
    const std::string temp = path + ".zandorex-" + std::to_string(GetCurrentProcessId());
    // CREATE_NEW fails when the name exists, so a file already there is neither overwritten nor
    // deleted.
    UniqueHandle file = Open(temp, GENERIC_WRITE | WRITE_DAC | DELETE, CREATE_NEW);
    if (!file) return Failed(GetLastError());
    // Gone with the handle, however the process ends, until it is complete.
    if (!DeleteOnClose(file.get(), true)) {
        const DWORD error = GetLastError();
        file.reset();
        DeleteFileA(temp.c_str());
        return Failed(error);
    }
    // Set before the first byte is written, so the contents do not lie under the folder's default
    // access.
    const DWORD set =
        SetSecurityInfo(file.get(), SE_FILE_OBJECT, daclKind, nullptr, nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) return Failed(set, FileRight::kAccessList);
    while (!bytes.empty()) {
        // At most 1 MiB a call, which fits a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr) || wrote == 0)
            return Failed(GetLastError());
        bytes.remove_prefix(wrote);
    }
    if (!FlushFileBuffers(file.get())) return Failed(GetLastError());
    // Asked once the bytes are flushed and before path is touched; a false drops the temporary
    // file with its handle.
    if (!mayTakeItsPlace()) return Failed(ERROR_CANCELLED);
    // From here the file outlives its handle, so later failures must go through fail, which
    // deletes it by name.
    if (!DeleteOnClose(file.get(), false)) return Failed(GetLastError());
    const auto fail = [&](DWORD error, std::optional<FileRight> right = std::nullopt) {
        file.reset();
        // A read-only file cannot be deleted, and the attribute may have been copied already.
        SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(temp.c_str());
        return Failed(error, right);
    };
    // Read-only last: the bytes are written.
    FILE_BASIC_INFO basic{};
    // Zero would mean "leave unchanged" here, as it does for the times left at 0 in basic.
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic))
        return fail(GetLastError(), FileRight::kAttributes);
    file.reset();
    // MoveFileEx replaces no read-only file: the attribute goes from the old
    // one just before, and comes back when the move fails.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return fail(GetLastError(), FileRight::kAttributes);
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved first, because restoring the attribute may change the last error.
        const DWORD error = GetLastError();
        if (readOnly) SetFileAttributesA(path.c_str(), attributes);
        return fail(error);
    }
    return {};
}

// Compares volume and file index, not names, so two paths to one file match. False for a console,
// a pipe, a missing handle or a failed query.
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
