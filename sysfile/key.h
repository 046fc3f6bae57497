// The DecryptionKey setting: the key file and what may be wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/key_acl.h"
#include "platform/secret_string.h"

namespace sysfile {

// Far above any real key (only 72 bytes take effect); stops a key setting
// that names /dev/zero or a log file from reading without end.
inline constexpr std::size_t kMaxKeyFileBytes = 65536;

enum class KeyProblem {
    kNone,
    kMissing,       // no such file (systemError says so)
    kUnreadable,    // cannot be opened or read by this user (systemError says why)
    kNotRegular,    // a directory, FIFO, device or socket (kind)
    kTooLarge,      // more than kMaxKeyFileBytes
    kOpenToOthers,  // mode grants others some access (mode)
    kGroupWrites,   // the group may write it (mode): any member could swap in a key
    kWrongOwner,    // owned by neither the user (user) nor root (owner)
    kAclRefused,    // Windows: its owner or DACL lets others at it (acl)
    kEmpty,         // no byte after the one trailing line break is taken off
    kQuoted,        // ZANDOREX_KEY_FILE begins and ends with '"' (cmd keeps them)
    kUtf8Bom,       // text after a UTF-8 byte order mark (an editor's "UTF-8 with BOM")
    kUtf16,         // text in UTF-16 after its byte order mark (Notepad's "Unicode")
};

struct KeyFile {
    std::string path;
    KeyProblem problem = KeyProblem::kNone;
    platform::SecretString key;  // empty unless problem is kNone
    // What the problem's message needs: the facts of the open file.
    int systemError = 0;
    platform::FileKind kind = platform::FileKind::kOther;
    std::uint32_t mode = 0;
    std::int64_t owner = -1;
    std::int64_t user = -1;
    platform::KeyAclVerdict acl;
    std::optional<platform::GroupBarrier> barrier;  // kUnreadable: a group the caller lacks
};

// Reads the key from the file named by ZANDOREX_KEY_FILE, or from
// platform::DefaultKeyFilePath() when that is unset or empty. The file must
// be a regular file (a symlink to one counts), grant others nothing, the
// group no write, and be owned by the user who runs the tool or by root (on
// Windows: its DACL as platform::DecideKeyAcl allows); all of this is
// checked on the open file before it is read. One line break at the end of
// the file is not part of the key, and what is left must not be empty: a
// key generation that failed leaves a key that anyone knows. Text that an
// editor saved with a byte order mark is refused: the mark, or UTF-16's
// zero bytes, would become part of a key that then fits no value.
KeyFile LoadDecryptionKey();

// The key file at path, by the same rules (zandorex-seal --rekey reads the
// new key with it).
KeyFile LoadKeyFile(const std::string& path);

}  // namespace sysfile
