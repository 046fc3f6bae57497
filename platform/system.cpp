#include "platform/system.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {
// A call through a volatile pointer cannot be proven dead, so the stores stay.
void* (*volatile const kWipeMemset)(void*, int, std::size_t) = std::memset;
}  // namespace

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size != 0) kWipeMemset(data, 0, size);
}

void ExitAtOnce(int exitCode) {
    std::_Exit(exitCode);
}

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

}  // namespace platform
