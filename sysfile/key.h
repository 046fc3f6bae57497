// The DecryptionKey setting: the key file and what may be wrong with it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/secret_string.h"

namespace sysfile {

// Far above any real key (only 72 bytes take effect); stops a key setting
// that names /dev/zero or a log file from reading without end.
inline constexpr std::size_t kMaxKeyFileBytes = 65536;

enum class KeyProblem { kNone, kUnreadable, kTooLarge, kOpenToOthers };

struct KeyFile {
    std::string path;
    KeyProblem problem = KeyProblem::kNone;
    platform::SecretString key;  // empty unless problem is kNone
};

// Reads the key from the file named by ZANDOREX_KEY_FILE, or from
// platform::DefaultKeyFilePath() when that is unset or empty. One line break
// at the end of the file is not part of the key.
KeyFile LoadDecryptionKey();

// The key file at path, by the same rules (zandorex-seal --rekey reads the
// new key with it).
KeyFile LoadKeyFile(const std::string& path);

}  // namespace sysfile
