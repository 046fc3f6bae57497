#include <windows.h>

#include "platform/profile.h"

namespace platform {

// The system's own reader: statement files behave exactly as they always have here.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                                       char* buffer, std::uint32_t size, const char* path) {
    return static_cast<std::uint32_t>(
        ::GetPrivateProfileStringA(section, key, def, buffer, static_cast<DWORD>(size), path));
}

}  // namespace platform
