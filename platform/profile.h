// Profile (INI) file reading: the values of one section, by key.
//
// On Windows the system's own reader answers; elsewhere ProfileValues below
// parses the file, following the Windows rules so that one statement file
// gives the same values everywhere:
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
//     loses the pair (SingleQuoted tells when a pair of ' went).
//   - A NUL byte ends the name or value it stands in (KeyWithNul names
//     the first key of the section whose line holds one).
//   - Section and key names compare case-insensitively (ASCII), the names
//     asked for trimmed too. Only the first section of a name counts; in it,
//     the first key of a name.
//   - A UTF-8 byte-order mark at the start is skipped. A UTF-16 file is
//     read as the bytes it holds (IsUtf16Text tells it apart).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Whether two section or key names are one, by the rules above.
bool SameProfileName(std::string_view a, std::string_view b);

// One key of a section: its name as written (trimmed, up to a NUL) and its value.
struct ProfileEntry {
    std::string key;
    std::string value;
    bool singleQuoted = false;  // the value was written between a pair of '
};

// Whether bytes look like UTF-16 text: a byte-order mark of either order, or
// at least half of the first code units one ASCII byte beside a NUL.
bool IsUtf16Text(std::string_view bytes);

// The keys and values of one section of a profile text.
class ProfileValues {
public:
    // The section of text, or nullopt when the text has no section of that name.
    static std::optional<ProfileValues> Parse(std::string_view text, std::string_view section);

    // The value of key, or nullopt when the section has no such key.
    std::optional<std::string_view> Find(std::string_view key) const;

    // Every key of the section, each name once with the value Find gives.
    std::vector<ProfileEntry> Entries() const;

    // Whether the value of key lost a pair of single quotes: a caller for
    // whom they were part of the text can refuse the line.
    bool SingleQuoted(std::string_view key) const;

    // The key, as written, of the first line of the section whose key or
    // value holds a NUL byte: the value is cut there, or the key is another.
    const std::optional<std::string>& KeyWithNul() const { return keyWithNul_; }

private:
    const ProfileEntry* Lookup(std::string_view key) const;

    // Folded key and entry, sorted by key, one entry a key: the section is
    // parsed once and each key found without a walk through all of them.
    std::vector<std::pair<std::string, ProfileEntry>> entries_;
    std::optional<std::string> keyWithNul_;
};

// Why a value is missing: the file cannot be read, it has no such section,
// or the section is there.
enum class ProfileSection { kNoFile, kNoSection, kPresent };

// One section of the profile file at path, read as the host reads profiles:
// here with ProfileValues, the file read once when the reader is made; on
// Windows by the system, a call per key.
class ProfileReader {
public:
    ProfileReader(std::string path, std::string_view section);

    // The whole value of key; nullopt for a missing file, section or key. An
    // empty value comes back as "" from our parser and as nullopt from the
    // Windows call, which cannot tell it from a missing key.
    std::optional<std::string> Value(std::string_view key) const;

    // Whether the section is there; for kNoFile, error holds the system's
    // reason (a host code, see LastSystemError; 0 where none is known).
    ProfileSection Presence(int& error) const;

    // The section's keys and values as ProfileValues reads the file's bytes
    // (on Windows too, as the system decodes a UTF-16 or UTF-8 file), so that
    // a caller can see what no value by key shows: a key it never asks for, a
    // NUL byte that cuts a line. Empty when the file or section is missing.
    std::vector<ProfileEntry> Entries() const;
    std::optional<std::string> KeyWithNul() const;
    bool SingleQuoted(std::string_view key) const;

    // Whether the file is UTF-16 text that this host's reader takes byte for
    // byte, so that no section of it is found; false where the host decodes it.
    bool Utf16() const { return utf16_; }

private:
    std::string path_;
    std::string section_;
    std::optional<ProfileValues> values_;  // our parser's section
    bool fileRead_ = false;
    bool utf16_ = false;
    int error_ = 0;
};

// The path of a file of that name in the current directory, written as the
// host writes paths.
std::string LocalPath(std::string_view fileName);

}  // namespace platform
