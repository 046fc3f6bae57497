// Whole-file reading and the C runtime's text mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileKind { kRegular, kDirectory, kFifo, kDevice, kSocket, kOther };

// A file opened for reading, as the open descriptor describes it: a path
// swapped after the open cannot change what is checked or read.
struct OpenedFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};  // regular only
    int error =
        0;  // the host's code (LastSystemError) when the open failed; then kind is meaningless
    FileKind kind = FileKind::kOther;
    bool hasOwner = false;    // the host keeps POSIX modes and owners: mode and owner are set
    std::uint32_t mode = 0;   // permission bits
    std::int64_t owner = -1;  // user id
    std::uint64_t size = 0;   // bytes, as the open file has it (a hint: it may grow)
};

// Opens path (a symlink is followed) without waiting on a FIFO or a device,
// and keeps it open only when it is a regular file: anything else never ends
// or never opens.
OpenedFile OpenRegularFile(const std::string& path);

// The user id that file owners are compared with; -1 where there is none.
std::int64_t EffectiveUserId();

// Where a file this process may not read is closed to it by a group it
// lacks: the file, or the first folder on its way that it may not enter.
struct GroupBarrier {
    std::string path;  // the file or that folder
    bool folder = false;
    std::string group;    // the group's name (its number when it has none)
    std::string account;  // the caller's name (its number when it has none)
    // The group database lists the account (as usermod leaves it), though
    // this process, started before that, lacks the group.
    bool accountInGroup = false;
};

// The barrier when the group's members would pass it (it grants its group
// read, a folder search) and this process is no member; nullopt otherwise,
// for root's own group, and where access is an ACL (Windows).
std::optional<GroupBarrier> FindGroupBarrier(const std::string& path);

// The file's bytes, or nullopt when it cannot be opened or read, or is no
// regular file; then error, when given, holds the system's reason (a host
// code, see LastSystemError; 0 for a file of another kind), for the operator's message.
std::optional<std::string> ReadBinaryFile(const std::string& path, int* error = nullptr);

// What a Windows C runtime hands to a program that reads these bytes in text
// mode: CR LF becomes LF, a CR without LF stays, a Ctrl-Z ends the file.
// Works in the bytes' own buffer: a system file is read whole.
std::string TextModeFromBinary(std::string bytes);

// Someone besides the file's owner and its owning group who may change it:
// whoever writes a file of statements or connection data chooses what runs.
struct ForeignWriter {
    enum class Kind {
        kNone,
        kOthers,   // the world-write bit (mode)
        kUser,     // a POSIX ACL entry for another user (id), write effective under the mask
        kGroup,    // a POSIX ACL entry for another group (id)
        kAccount,  // Windows: an entry of the DACL (sid, mask) that the key's rules refuse
    };
    Kind kind = Kind::kNone;
    std::uint32_t mode = 0;  // kOthers: the permission bits
    std::int64_t id = -1;
    std::string sid;
    std::uint32_t mask = 0;
    bool Any() const { return kind != Kind::kNone; }
};

// Who besides the owner and the owning group may write the file at path;
// kNone too when it cannot be looked at (its reading then says why).
ForeignWriter ForeignWriterOf(const std::string& path);

// The POSIX decision, on the mode, the owner, the owning group and the
// system.posix_acl_access attribute's bytes (empty: none): a named entry's
// write counts only where the ACL's mask lets it through.
ForeignWriter DecidePosixWriters(std::uint32_t mode, std::int64_t owner, std::int64_t group,
                                 std::string_view acl);

// A right of a file that a replacement keeps.
enum class FileRight {
    kOwner,              // owner and group
    kMode,               // the permission bits
    kAcl,                // a POSIX ACL (system.posix_acl_access)
    kSecurityAttribute,  // an extended attribute security.* (an SELinux label, say)
    kAccessList,         // the DACL (Windows)
    kAttributes,         // read-only, hidden, system (Windows)
};

struct FileReplaced {
    // 0: replaced, unless links says otherwise; else the system error
    // (LastSystemError) of the step that failed, and the file is as it was.
    int error = 0;
    std::uint64_t links = 1;         // names the file has; more than one: refused, nothing done
    std::optional<FileRight> right;  // with error: the right the new file could not be given
    std::string attribute;           // kSecurityAttribute: its name
    bool Replaced() const { return error == 0 && links <= 1; }
};

// Replaces the bytes of the file at path (a symlink: of its target) so that
// it is either the old file or the new one, never part of one: a new file in
// the same folder with every right of the old (owner, group, mode, POSIX ACL
// and security.* attributes; on Windows its DACL and attributes), flushed to
// disk and renamed over it. The new file has no name (O_TMPFILE; on Windows
// it is deleted on close) until it is complete; then mayTakeItsPlace is
// called, and false leaves everything as it was (error ECANCELED; on Windows
// ERROR_CANCELLED). A file of more than one name is refused: a new file
// would leave the other names with the old bytes. On failure nothing is
// left beside the file.
FileReplaced ReplaceFileBytes(const std::string& path, std::string_view bytes,
                              const std::function<bool()>& mayTakeItsPlace);

// Whether standard input and standard output are the same regular file: a
// shell's "< f > f", which has emptied f before the program runs.
bool StandardInputIsStandardOutput();

// The file as a Windows program reads it in text mode, on every host, or
// nullopt (and error) as ReadBinaryFile gives.
std::optional<std::string> ReadTextFile(const std::string& path, int* error = nullptr);

}  // namespace platform
