/*
 * Gives a test its own new directory under the system's temporary path, writes files into it and
 * removes the whole tree on destruction.
 */
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/tempdir.h"

TempDir::TempDir() {
    char base[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof base, base);
    // A result above the buffer's room is the size needed, not a path length.
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPath");
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base) + "zandorex-test-" + std::to_string(seed());
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        // Only a name collision is worth another random number; other errors would just repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("CreateDirectory");
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Windows has no POSIX modes: mode is taken as given and not applied.
std::string TempDir::Write(std::string_view name, std::string_view bytes, int) const {
    const std::string full = path_ + "\\" + std::string(name);
    // Binary mode keeps line endings and NUL bytes exactly as given.
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + full);
    return full;
}
