#include <windows.h>

#include <cstring>
#include <string>

#include "platform/profile.h"

namespace platform {

// The system's own reader, asked with one byte more than the caller has and
// cut here: Wine drops the last character of a quoted value that exactly
// fills the buffer, and the caller would take that for a value that fit.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                                       char* buffer, std::uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    std::string wide(static_cast<std::size_t>(size) + 1, '\0');
    const DWORD got = ::GetPrivateProfileStringA(section, key, def, wide.data(),
                                                 static_cast<DWORD>(wide.size()), path);
    const std::uint32_t n = got < size - 1 ? static_cast<std::uint32_t>(got) : size - 1;
    std::memcpy(buffer, wide.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace platform
