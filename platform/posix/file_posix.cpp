#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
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
    // O_NONBLOCK was needed for the open alone, so the stream reads from a blocking descriptor.
    // Another kind of file is closed here with error still 0, and kind tells the caller what it
    // was.
    const int flags = fcntl(fd, F_GETFL);
    if (opened.kind != FileKind::kRegular || flags == -1 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return opened;
    }
    // Once fdopen succeeds the stream owns fd and fclose closes it; only after a failure is fd
    // still ours to close.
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

ForeignWriter ForeignWriterOf(const std::string& path) {
    struct stat st {};
    // Anything but a regular file is refused when read, and says so.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string acl(256, '\0');
    ssize_t got = getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    if (got < 0 && errno == ERANGE) {
        const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
        acl.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        got = getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    }
    // No ACL (ENODATA), or a file system without them: the mode says it all.
    acl.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return DecidePosixWriters(st.st_mode & 07777, st.st_uid, st.st_gid, acl);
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

constexpr const char* kAclName = "system.posix_acl_access";

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        // A short write is no error: if 4 of 10 bytes went out, the loop goes on with the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Names of the extended attributes of fd, or nullopt (errno) when they
// cannot be listed; none where the filesystem keeps none.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
}

FileReplaced Failed(std::optional<FileRight> right = std::nullopt, std::string attribute = {}) {
    FileReplaced failed;
    failed.error = errno != 0 ? errno : EIO;
    failed.right = right;
    failed.attribute = std::move(attribute);
    return failed;
}

// Gives the new file the rights of the old: owner and group first (a change
// of owner clears the set-id bits and file capabilities), the mode, then the
// ACL, whose mask is the mode's group bits, and the security.* attributes.
// An ACL the folder's default gave the new file, which the old lacks, goes:
// the new file must grant no more than the old.
FileReplaced CopyRights(int from, const struct stat& st, int to) {
    errno = 0;
    if (fchown(to, st.st_uid, st.st_gid) != 0) return Failed(FileRight::kOwner);
    if (fchmod(to, st.st_mode & 07777) != 0) return Failed(FileRight::kMode);
    const std::optional<std::vector<std::string>> names = AttributeNames(from);
    if (!names) return Failed(FileRight::kSecurityAttribute);
    bool hasAcl = false;
    for (const std::string& name : *names) {
        const bool acl = name == kAclName;
        if (!acl && !name.starts_with("security.")) continue;
        hasAcl = hasAcl || acl;
        const FileRight right = acl ? FileRight::kAcl : FileRight::kSecurityAttribute;
        const std::optional<std::string> value = AttributeValue(from, name);
        if (!value) return Failed(right, name);
        if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return Failed(right, name);
    }
    if (!hasAcl && fremovexattr(to, kAclName) != 0 && errno != ENODATA && errno != ENOTSUP)
        return Failed(FileRight::kAcl, kAclName);
    return {};
}

// The new file in the folder of target: unnamed where the filesystem can
// (O_TMPFILE), so that neither a failure nor kill -9 leaves anything; else
// (an old kernel, a filesystem without it) a named one that is removed when
// it does not take the old file's place.
class NewFile {
public:
    NewFile(const std::string& folder, const std::string& target) {
        fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return;
        std::string pattern = target + ".zandorex-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) name_ = std::move(pattern);
    }
    ~NewFile() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty() && !renamed_) unlink(name_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool Created() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // The complete file gets a name beside target, then target's place.
    bool TakePlaceOf(const std::string& target) {
        if (name_.empty() && !Link(target)) return false;
        if (rename(name_.c_str(), target.c_str()) != 0) return false;
        renamed_ = true;
        return true;
    }

private:
    bool Link(const std::string& target) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".zandorex-%06x", random() & 0xFFFFFFu);
            const std::string name = target + suffix;
            int linked = linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc: AT_EMPTY_PATH, which needs CAP_DAC_READ_SEARCH.
            if (linked != 0 && errno == ENOENT)
                linked = linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (linked == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    std::string name_;  // once it has one
    int fd_ = -1;
    bool renamed_ = false;
};

// The rename is only on disk once the folder is.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

FileReplaced ReplaceFileBytes(const std::string& path, std::string_view bytes,
                              const std::function<bool()>& mayTakeItsPlace) {
    errno = 0;
    const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return Failed();
    const std::string target(real.get());
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);

    const Descriptor old{open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (old.fd < 0) return Failed();
    struct stat st {};
    if (fstat(old.fd, &st) != 0) return Failed();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return Failed();
    }
    if (st.st_nlink > 1) {
        FileReplaced refused;
        refused.links = st.st_nlink;
        return refused;
    }

    NewFile file(folder, target);
    if (!file.Created()) return Failed();
    // The bytes first: a write clears file capabilities, and the set-id bits
    // for a caller who is not root.
    if (!WriteAll(file.Fd(), bytes)) return Failed();
    if (FileReplaced rights = CopyRights(old.fd, st, file.Fd()); rights.error != 0) return rights;
    errno = 0;
    if (fsync(file.Fd()) != 0) return Failed();
    if (!mayTakeItsPlace()) {
        errno = ECANCELED;
        return Failed();
    }
    if (!file.TakePlaceOf(target)) return Failed();
    SyncFolder(folder);
    return {};
}

bool StandardInputIsStandardOutput() {
    struct stat in {
    }, out{};
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace platform
