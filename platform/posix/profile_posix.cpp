#include <map>

#include "platform/file.h"
#include "platform/profile.h"

namespace platform {
namespace {

struct CachedFile {
    std::optional<Profile> profile;  // nullopt: the file could not be read
    int error = 0;                   // then the system's reason
};

// One parse per file and process: a statement of many lines asks for many keys.
const CachedFile& Cached(const std::string& path) {
    static std::map<std::string, CachedFile, std::less<>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        CachedFile file;
        if (auto bytes = ReadBinaryFile(path, &file.error)) file.profile.emplace(std::move(*bytes));
        it = cache.emplace(path, std::move(file)).first;
    }
    return it->second;
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key) {
    const CachedFile& file = Cached(path);
    if (!file.profile) return std::nullopt;
    const auto value = file.profile->Find(section, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

ProfileSection FindProfileSection(const std::string& path, std::string_view section, int& error) {
    const CachedFile& file = Cached(path);
    error = file.error;
    if (!file.profile) return ProfileSection::kNoFile;
    return file.profile->HasSection(section) ? ProfileSection::kPresent
                                             : ProfileSection::kNoSection;
}

}  // namespace platform
