#include "platform/secret_string.h"

#include <utility>

#include "platform/system.h"

namespace platform {

SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, SecretString& out) {
    // No stdio buffer: it would keep a copy that fclose frees unwiped.
    std::setvbuf(f, nullptr, _IONBF, 0);
    SecretString data;
    char chunk[256];
    SecretRead result = SecretRead::kOk;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        if (data.Size() + got > maxBytes) {
            result = SecretRead::kTooLarge;
            break;
        }
        data.Append({chunk, got});
        if (got < sizeof chunk) break;
    }
    SecureWipe(chunk, sizeof chunk);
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
