#include <io.h>
#include <windows.h>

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

}  // namespace platform
