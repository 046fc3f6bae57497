#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace platform {
namespace {

// UTF-16 code units as ANSI text, a NUL kept as a NUL byte; empty when they
// cannot be converted.
std::string Ansi(const std::wstring& units) {
    if (units.empty()) return {};
    const int size = static_cast<int>(units.size());
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, units.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, units.data(), size, text.data(), bytes, nullptr, nullptr);
    return text;
}

// The file's bytes as the system's profile calls read them: a file with a
// UTF-16 mark (either order) or a UTF-8 mark is decoded to ANSI text, any
// other is taken as ANSI as it stands.
std::string AsTheSystemReadsIt(std::string bytes) {
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) {
        std::wstring units;
        units.reserve(bytes.size() / 2);
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            units.push_back(
                static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second));
        }
        return Ansi(units);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        const int size = static_cast<int>(bytes.size() - 3);
        const int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, size, nullptr, 0);
        if (count <= 0) return bytes;
        std::wstring units(static_cast<std::size_t>(count), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, size, units.data(), count);
        return Ansi(units);
    }
    return bytes;
}

}  // namespace

// The system reads the file on each call for the values; the file is read
// here once more for what those calls cannot show (Entries, KeyWithNul).
ProfileReader::ProfileReader(std::string path, std::string_view section)
    : path_(std::move(path)), section_(section) {
    if (auto bytes = ReadBinaryFile(path_)) {
        values_ = ProfileValues::Parse(AsTheSystemReadsIt(std::move(*bytes)), section_);
    }
}

std::optional<std::string> ProfileReader::Value(std::string_view key) const {
    const std::string keyName(key);
    // The call cuts a value that does not fit and says only how much it
    // copied: a value that fills the buffer may have been cut, so it is read
    // again in a buffer three times the size. Each read offers one byte more
    // than the capacity, because Wine drops the last character of a quoted
    // value that exactly fills the buffer, which would then look like a
    // value that fit.
    std::string buffer;
    for (std::size_t capacity = 80;; capacity *= 3) {
        buffer.assign(capacity + 2, '\0');
        const DWORD got =
            ::GetPrivateProfileStringA(section_.c_str(), keyName.c_str(), "", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path_.c_str());
        if (got < capacity) {
            // Up to the first NUL, as our own parser gives it.
            buffer.resize(std::strlen(buffer.c_str()));
            if (buffer.empty()) return std::nullopt;
            return buffer;
        }
        // A value too long to hold in memory.
        if (capacity > (buffer.max_size() - 2) / 3) throw std::bad_alloc();
    }
}

ProfileSection ProfileReader::Presence(int& error) const {
    error = 0;
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = static_cast<int>(GetLastError());
        return ProfileSection::kNoFile;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = DirectoryError();
        return ProfileSection::kNoFile;
    }
    // The names, each terminated, the list ended by one more NUL; a list
    // that does not fit comes back cut, with size - 2.
    std::string names;
    for (DWORD size = 4096;; size *= 4) {
        names.assign(size, '\0');
        const DWORD got = GetPrivateProfileSectionNamesA(names.data(), size, path_.c_str());
        if (got + 2 < size) {
            names.resize(got);
            break;
        }
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        if (SameProfileName(std::string_view(names).substr(at, end - at), section_))
            return ProfileSection::kPresent;
        at = end + 1;
    }
    return ProfileSection::kNoSection;
}

std::string LocalPath(std::string_view fileName) {
    return std::string(".\\").append(fileName);
}

}  // namespace platform
