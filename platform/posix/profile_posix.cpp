#include <algorithm>
#include <cstring>
#include <map>

#include "platform/file.h"
#include "platform/profile.h"

namespace platform {
namespace {

// One parse per file and process: a statement of many lines asks for many keys.
const Profile* CachedProfile(const char* path) {
    static std::map<std::string, std::optional<Profile>, std::less<>> cache;
    auto it = cache.find(std::string_view(path));
    if (it == cache.end()) {
        std::optional<Profile> parsed;
        if (auto bytes = ReadBinaryFile(path)) parsed.emplace(std::move(*bytes));
        it = cache.emplace(path, std::move(parsed)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def,
                                       char* buffer, std::uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    std::string_view value = def != nullptr ? def : "";
    if (const Profile* profile = CachedProfile(path)) {
        if (auto found = profile->Find(section, key)) value = *found;
    }
    const std::size_t n = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

}  // namespace platform
