/*
 * Reads a whole stream into memory, wiping the buffers that the bytes pass through, and trims the
 * line end off such a string.
 */
#include "sysfile/secret.h"

#include "platform/system.h"

SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, std::string& out) {
    // No stdio buffer: it would keep a copy that fclose frees unwiped.
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string data;
    data.reserve(256);
    char chunk[256];
    SecretRead result = SecretRead::kOk;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        if (data.size() + got > maxBytes) {
            result = SecretRead::kTooLarge;
            break;
        }
        // Grown by hand, since append would free the old block with its bytes still in it. At
        // capacity 256, a second full chunk reserves 2 * (256 + 256) = 1024.
        if (data.size() + got > data.capacity()) {
            std::string bigger;
            bigger.reserve(2 * (data.capacity() + got));
            bigger.assign(data);
            platform::SecureWipe(data);
            data.swap(bigger);
        }
        data.append(chunk, got);
        // A short count means the end of the file or an error; ferror tells them apart below.
        if (got < sizeof chunk) break;
    }
    platform::SecureWipe(chunk, sizeof chunk);
    // A directory opens on Linux and fails on the first read.
    if (result == SecretRead::kOk && std::ferror(f)) result = SecretRead::kUnreadable;
    if (result == SecretRead::kOk) {
        platform::SecureWipe(out);
        out.swap(data);
    }
    platform::SecureWipe(data);
    return result;
}

void StripOneLineBreak(std::string& s) {
    // Tested before the lone "\n", or a "\r\n" would leave its "\r" in the key.
    if (s.ends_with("\r\n")) {
        s.resize(s.size() - 2);
    } else if (s.ends_with('\n')) {
        s.resize(s.size() - 1);
    }
}
