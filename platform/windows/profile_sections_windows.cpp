// Apart from profile_windows.cpp: the Windows tests link our own profile
// reader in place of that file, and this one must not come along with it.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/profile.h"

namespace platform {
namespace {

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1a';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

ProfileSection FindProfileSection(const std::string& path, std::string_view section, int& error) {
    error = 0;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) error = ENOENT;
        if (why == ERROR_ACCESS_DENIED) error = EACCES;
        return ProfileSection::kNoFile;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return ProfileSection::kNoFile;
    }
    // The names, each terminated, the list ended by one more NUL; a list
    // that does not fit comes back cut, with size - 2.
    std::string names;
    for (DWORD size = 4096;; size *= 4) {
        names.assign(size, '\0');
        const DWORD got = GetPrivateProfileSectionNamesA(names.data(), size, path.c_str());
        if (got + 2 < size) {
            names.resize(got);
            break;
        }
    }
    const std::string_view wanted = Trim(section);
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        if (EqualNoCase(Trim(std::string_view(names).substr(at, end - at)), wanted))
            return ProfileSection::kPresent;
        at = end + 1;
    }
    return ProfileSection::kNoSection;
}

}  // namespace platform
