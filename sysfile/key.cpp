#include "sysfile/key.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/system.h"
#include "sysfile/secret.h"

namespace sysfile {

KeyFile LoadDecryptionKey() {
    const char* env = std::getenv("ZANDOREX_KEY_FILE");
    return LoadKeyFile(env != nullptr && *env != '\0' ? env : platform::DefaultKeyFilePath());
}

KeyFile LoadKeyFile(const std::string& path) {
    KeyFile file;
    file.path = path;

    SecretRead read = SecretRead::kUnreadable;
    if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.path.c_str(), "rb"),
                                                          &std::fclose);
        f) {
        read = ReadSecret(f.get(), kMaxKeyFileBytes, file.key);
    }
    if (read == SecretRead::kUnreadable) {
        file.problem = KeyProblem::kUnreadable;
    } else if (read == SecretRead::kTooLarge) {
        file.problem = KeyProblem::kTooLarge;
    } else if (platform::GrantsOthersAccess(file.path)) {
        file.key.Clear();
        file.problem = KeyProblem::kOpenToOthers;
    } else {
        StripOneLineBreak(file.key);
    }
    return file;
}

}  // namespace sysfile
