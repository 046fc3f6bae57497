#include "platform/secret_string.h"

#include <utility>

namespace platform {

SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, SecretString& out) {
    // No stdio buffer: it would keep a copy that fclose frees unwiped. The
    // bytes go straight into the secret, so no other buffer holds them.
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr std::size_t kChunk = 256;
    SecretString data;
    SecretRead result = SecretRead::kOk;
    for (;;) {
        const std::size_t have = data.Size();
        // One byte past the limit tells a text too large.
        const std::size_t room = maxBytes - have < kChunk ? maxBytes - have + 1 : kChunk;
        data.Resize(have + room);
        const std::size_t got = std::fread(data.Data() + have, 1, room, f);
        data.Resize(have + got);
        if (data.Size() > maxBytes) {
            result = SecretRead::kTooLarge;
            break;
        }
        if (got < room) break;
    }
    // A directory opens on Linux and fails on the first read.
    if (result == SecretRead::kOk && std::ferror(f)) result = SecretRead::kUnreadable;
    if (result == SecretRead::kOk) out = std::move(data);
    return result;
}

void StripOneLineBreak(SecretString& s) {
    const std::string_view text = s.View();
    if (text.ends_with("\r\n")) {
        s.Resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        s.Resize(text.size() - 1);
    }
}

}  // namespace platform
