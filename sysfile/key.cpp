#include "sysfile/key.h"

#include <algorithm>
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

// Only text behind the mark counts: a key of random bytes may begin with
// those bytes by chance, but is then no text.
KeyProblem EncodingOf(std::string_view key) {
    const auto isText = [](unsigned char c) {
        return c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
    };
    if (key.starts_with("\xEF\xBB\xBF")) {
        const std::string_view text = key.substr(3);
        return std::all_of(text.begin(), text.end(), isText) ? KeyProblem::kUtf8Bom
                                                             : KeyProblem::kNone;
    }
    const bool little = key.starts_with("\xFF\xFE");
    if (!little && !key.starts_with("\xFE\xFF")) return KeyProblem::kNone;
    const std::string_view units = key.substr(2);
    if (units.empty() || units.size() % 2 != 0) return KeyProblem::kNone;
    // ASCII text in UTF-16: every character's high byte zero, its low byte text.
    for (std::size_t i = 0; i < units.size(); i += 2) {
        const unsigned char low = static_cast<unsigned char>(units[little ? i : i + 1]);
        const unsigned char high = static_cast<unsigned char>(units[little ? i + 1 : i]);
        if (high != 0 || low == 0 || !isText(low)) return KeyProblem::kNone;
    }
    return KeyProblem::kUtf16;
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
    if (file.problem == KeyProblem::kUnreadable && opened.error != 0)
        file.barrier = platform::FindGroupBarrier(file.path);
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
        file.problem = EncodingOf(file.key.View());
        platform::StripOneLineBreak(file.key);
        if (file.problem != KeyProblem::kNone)
            file.key.Clear();
        else if (file.key.Empty())
            file.problem = KeyProblem::kEmpty;
    }
    return file;
}

}  // namespace sysfile
