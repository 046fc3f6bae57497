#include "sysfile/key.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/system.h"
#include "sysfile/secret.h"

namespace {

// Far above any real key (only 72 bytes take effect); stops a key setting
// that names /dev/zero or a log file from reading without end.
constexpr std::size_t kMaxKeyFileBytes = 65536;

// The path as it may stand in a one-line message.
std::string Printable(const std::string& path) {
    std::string s = path;
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return s;
}

}  // namespace

bool LoadDecryptionKey(std::string& key, std::string& message) {
    const char* env = std::getenv("ZANDOREX_KEY_FILE");
    const std::string path = env != nullptr && *env != '\0' ? env : platform::DefaultKeyFilePath();
    const std::string shown = "Schluesseldatei '" + Printable(path) + "'";

    platform::SecureWipe(key);
    SecretRead read = SecretRead::kUnreadable;
    if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
        f) {
        read = ReadSecret(f.get(), kMaxKeyFileBytes, key);
    }
    switch (read) {
        case SecretRead::kOk:
            break;
        case SecretRead::kUnreadable:
            message = shown + " kann nicht gelesen werden";
            return false;
        case SecretRead::kTooLarge:
            message = shown + " ist zu gross (mehr als 65536 Bytes)";
            return false;
    }
    if (platform::GrantsOthersAccess(path)) {
        platform::SecureWipe(key);
        message = shown + " ist fuer andere zugaenglich: Zugriffsrechte auf 0600 setzen";
        return false;
    }
    StripOneLineBreak(key);
    return true;
}
