// Profile (INI) file reading: one value by section and key.
//
// On Windows the system's own reader answers; elsewhere Profile below parses
// the file, following the Windows rules so that one statement file gives the
// same values everywhere:
//
//   - Any run of CR and LF bytes ends a line; blank lines are ignored.
//   - White space is blank, TAB, VT, FF, CR, LF and Ctrl-Z. Each line is
//     trimmed at both ends, a key name before the first '=', a value after it.
//   - "[name]..." (trimmed line starting with '[' and holding a ']') opens a
//     section: the name is what stands between '[' and the last ']', trimmed.
//     Lines before the first header belong to no section.
//   - "key=value" splits at the first '='. A line without '=' is ignored.
//   - There are no comments: ";x=1" is a key named ";x".
//   - A value of at least two characters framed by the same quote (' or ")
//     loses the pair.
//   - A NUL byte ends the name or value it stands in.
//   - Section and key names compare case-insensitively (ASCII), the names
//     asked for trimmed too. Only the first section of a name counts; in it,
//     the first key of a name.
//   - A UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Profile {
public:
    explicit Profile(std::string text);
    ~Profile();
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;

    // The value of key in section, or nullopt when either is missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Whether the text holds section, named as Find takes it.
    bool HasSection(std::string_view section) const;

private:
    struct Index;
    std::unique_ptr<Index> index_;  // holds the text too: its views must survive a move
};

// The whole value of key in section of the profile file at path; nullopt for
// a missing file, section or key. An empty value comes back as "" from our
// parser and as nullopt from the Windows call, which cannot tell it from a
// missing key. Our parser reads each file once per process.
std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key);

// Why a value is missing: the file cannot be read (error: the system's
// reason as an errno value, 0 where none is known), it has no such section,
// or the section is there.
enum class ProfileSection { kNoFile, kNoSection, kPresent };
ProfileSection FindProfileSection(const std::string& path, std::string_view section, int& error);

}  // namespace platform
