#include <map>

#include "platform/file.h"
#include "platform/profile.h"

namespace platform {
namespace {

// One parse per file and process: a statement of many lines asks for many keys.
const Profile* CachedProfile(const std::string& path) {
    static std::map<std::string, std::optional<Profile>, std::less<>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::optional<Profile> parsed;
        if (auto bytes = ReadBinaryFile(path)) parsed.emplace(std::move(*bytes));
        it = cache.emplace(path, std::move(parsed)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key) {
    const Profile* profile = CachedProfile(path);
    if (profile == nullptr) return std::nullopt;
    const auto value = profile->Find(section, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

}  // namespace platform
