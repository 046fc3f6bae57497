#include "platform/file.h"
#include "platform/profile.h"

namespace platform {

ProfileReader::ProfileReader(std::string path, std::string_view section)
    : path_(std::move(path)), section_(section) {
    if (const auto text = ReadBinaryFile(path_, &error_)) {
        fileRead_ = true;
        utf16_ = IsUtf16Text(*text);
        values_ = ProfileValues::Parse(*text, section_);
    }
}

std::optional<std::string> ProfileReader::Value(std::string_view key) const {
    if (!values_) return std::nullopt;
    const auto value = values_->Find(key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

ProfileSection ProfileReader::Presence(int& error) const {
    error = error_;
    // An unreadable file and a missing section both leave values_ empty; fileRead_ tells them
    // apart.
    if (!fileRead_) return ProfileSection::kNoFile;
    return values_ ? ProfileSection::kPresent : ProfileSection::kNoSection;
}

std::string LocalPath(std::string_view fileName) {
    return std::string("./").append(fileName);
}

}  // namespace platform
