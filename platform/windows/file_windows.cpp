#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

// No POSIX modes or owners here; ACLs are the administrator's business.
OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        opened.error = errno;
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
