#include "sysfile/key.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/system.h"

namespace sysfile {
namespace {

constexpr std::uint32_t kOthersBits = 07;
constexpr std::uint32_t kGroupWriteBit = 020;
constexpr std::int64_t kRoot = 0;

// What the open file's facts allow, before a byte of it is read.
KeyProblem CheckOpened(const platform::OpenedFile& opened, KeyFile& file) {
    file.systemError = opened.error;
    file.kind = opened.kind;
    file.user = platform::EffectiveUserId();
    if (platform::IsNoSuchFileError(opened.error)) return KeyProblem::kMissing;
    if (opened.error != 0) return KeyProblem::kUnreadable;
    if (opened.kind != platform::FileKind::kRegular) return KeyProblem::kNotRegular;
    if (!opened.file) return KeyProblem::kUnreadable;
    if (!opened.hasOwner) {
        if (std::optional<platform::KeyAclVerdict> acl =
                platform::CheckOpenedKeyFileAcl(opened.file.get())) {
            file.acl = std::move(*acl);
            if (!file.acl.Ok()) return KeyProblem::kAclRefused;
        }
        return KeyProblem::kNone;
    }
    file.mode = opened.mode;
    file.owner = opened.owner;
    if ((opened.mode & kOthersBits) != 0) return KeyProblem::kOpenToOthers;
    // Group read is the root:group layout; group write lets every member swap the key.
    if ((opened.mode & kGroupWriteBit) != 0) return KeyProblem::kGroupWrites;
    // As OpenSSH refuses a key that someone else could have put in place.
    if (opened.owner != file.user && opened.owner != kRoot) return KeyProblem::kWrongOwner;
    return KeyProblem::kNone;
}

std::string_view EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

KeyFile LoadDecryptionKey() {
    const std::string_view env = EnvOrEmpty("ZANDOREX_KEY_FILE");
    // cmd's set keeps quotes as part of the value; no file name holds them.
    if (env.size() >= 2 && env.front() == '"' && env.back() == '"') {
        KeyFile file;
        file.path = std::string(env);
        file.problem = KeyProblem::kQuoted;
        return file;
    }
    return LoadKeyFile(env.empty() ? platform::DefaultKeyFilePath() : std::string(env));
}

KeyFile LoadKeyFile(const std::string& path) {
    KeyFile file;
    file.path = path;

    const platform::OpenedFile opened = platform::OpenRegularFile(file.path);
    file.problem = CheckOpened(opened, file);
    if (file.problem != KeyProblem::kNone) return file;

    platform::ClearSystemError();
    const platform::SecretRead read =
        platform::ReadSecret(opened.file.get(), kMaxKeyFileBytes, file.key);
    if (read == platform::SecretRead::kUnreadable) {
        file.problem = KeyProblem::kUnreadable;
        file.systemError = platform::LastSystemError();
    } else if (read == platform::SecretRead::kTooLarge) {
        file.problem = KeyProblem::kTooLarge;
    } else {
        platform::StripOneLineBreak(file.key);
        if (file.key.Empty()) file.problem = KeyProblem::kEmpty;
    }
    return file;
}

}  // namespace sysfile
