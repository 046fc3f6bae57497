#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {
namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::kRegular;
    if (S_ISDIR(mode)) return FileKind::kDirectory;
    if (S_ISFIFO(mode)) return FileKind::kFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
    if (S_ISSOCK(mode)) return FileKind::kSocket;
    return FileKind::kOther;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    // O_NONBLOCK: open() of a FIFO without a writer, or of a serial line,
    // would wait forever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        opened.error = errno;
        close(fd);
        return opened;
    }
    opened.kind = KindOf(st.st_mode);
    opened.hasOwner = true;
    opened.mode = st.st_mode & 07777;
    opened.owner = st.st_uid;
    opened.size = static_cast<std::uint64_t>(st.st_size);
    const int flags = fcntl(fd, F_GETFL);
    if (opened.kind != FileKind::kRegular || flags == -1 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return opened;
    }
    opened.file.reset(fdopen(fd, "rb"));
    if (!opened.file) {
        opened.error = errno;
        close(fd);
    }
    return opened;
}

std::int64_t EffectiveUserId() {
    return geteuid();
}

}  // namespace platform
