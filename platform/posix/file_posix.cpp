#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

namespace {

std::string ParentFolder(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    const std::size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos) return ".";
    const std::size_t last = path.find_last_not_of('/', slash);
    return last == std::string::npos ? "/" : path.substr(0, last + 1);
}

bool ProcessHasGroup(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.end();
}

}  // namespace

std::optional<GroupBarrier> FindGroupBarrier(const std::string& path) {
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 || errno != EACCES)
        return std::nullopt;
    GroupBarrier barrier;
    barrier.path = path;
    struct stat st {};
    // A folder we may not enter hides what is in it: the first one we can
    // see from outside is the one that keeps us out.
    while (stat(barrier.path.c_str(), &st) != 0) {
        const std::string parent = ParentFolder(barrier.path);
        if (errno != EACCES || parent == barrier.path) return std::nullopt;
        barrier.path = parent;
        barrier.folder = true;
    }
    const mode_t needed = barrier.folder ? S_IXGRP : S_IRGRP;
    if (st.st_gid == 0 || (st.st_mode & needed) == 0 || ProcessHasGroup(st.st_gid))
        return std::nullopt;

    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    group entry{};
    group* found = nullptr;
    while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    barrier.group = found != nullptr ? found->gr_name : std::to_string(st.st_gid);

    const uid_t user = geteuid();
    size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> userBuffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd account{};
    passwd* known = nullptr;
    while (getpwuid_r(user, &account, userBuffer.data(), userBuffer.size(), &known) == ERANGE)
        userBuffer.resize(userBuffer.size() * 2);
    barrier.account = known != nullptr ? known->pw_name : std::to_string(user);
    if (known != nullptr) {
        barrier.accountInGroup = known->pw_gid == st.st_gid;
        for (char** member = found != nullptr ? found->gr_mem : nullptr;
             member != nullptr && *member != nullptr && !barrier.accountInGroup; ++member)
            barrier.accountInGroup = barrier.account == *member;
    }
    return barrier;
}

namespace {

// The new file beside the old one until it is renamed over it; removed
// when that does not happen.
class TempBeside {
public:
    explicit TempBeside(const std::string& target) {
        std::string pattern = target + ".zandorex-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) name_ = std::move(pattern);
    }
    ~TempBeside() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty() && !renamed_) unlink(name_.c_str());
    }
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;

    bool Created() const { return !name_.empty(); }
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    // Closes it, as a close can report a write that failed late.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    void Renamed() { renamed_ = true; }

private:
    std::string name_;
    int fd_ = -1;
    bool renamed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The rename is only on disk once the folder is.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int ReplaceFileBytes(const std::string& path, std::string_view bytes) {
    const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return errno;
    const std::string target(real.get());
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;

    errno = 0;
    TempBeside temp(target);
    if (!temp.Created()) return errno;
    // Owner and group first: a change of owner may clear the mode's set-id bits.
    if (fchown(temp.Fd(), st.st_uid, st.st_gid) != 0 ||
        fchmod(temp.Fd(), st.st_mode & 07777) != 0 || !WriteAll(temp.Fd(), bytes) ||
        fsync(temp.Fd()) != 0 || !temp.Close())
        return errno != 0 ? errno : EIO;
    if (rename(temp.Name().c_str(), target.c_str()) != 0) return errno;
    temp.Renamed();
    SyncFolderOf(target);
    return 0;
}

bool StandardInputIsStandardOutput() {
    struct stat in {
    }, out{};
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace platform
