#include "platform/profile.h"

#include <algorithm>

namespace platform {
namespace {

// Ctrl-Z counts as blank, so one at the end of the text does not stick to the last value.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1a';
}

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view CutAtNul(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

// A name as it compares: trimmed, up to a NUL, ASCII letters in lower case.
std::string Folded(std::string_view name) {
    std::string folded(CutAtNul(Trim(name)));
    for (char& c : folded) c = Lower(c);
    return folded;
}

bool IsFramed(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

std::string_view Unquote(std::string_view v) {
    return IsFramed(v) ? v.substr(1, v.size() - 2) : v;
}

}  // namespace

bool IsUtf16Text(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    constexpr std::size_t kUnitsLooked = 64;
    const std::size_t units = std::min(bytes.size() / 2, kUnitsLooked);
    if (units < 2) return false;
    std::size_t little = 0;
    std::size_t big = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const char first = bytes[2 * i];
        const char second = bytes[2 * i + 1];
        if (second == '\0' && first != '\0') ++little;
        if (first == '\0' && second != '\0') ++big;
    }
    return 2 * std::max(little, big) >= units;
}

bool SameProfileName(std::string_view a, std::string_view b) {
    return Folded(a) == Folded(b);
}

std::optional<ProfileValues> ProfileValues::Parse(std::string_view text, std::string_view section) {
    const std::string wanted = Folded(section);
    std::optional<ProfileValues> found;
    bool inside = false;  // in the first section of the wanted name
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        if (line.empty()) continue;

        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            if (inside) break;  // a later section of the same name does not count
            inside = Folded(line.substr(1, close - 1)) == wanted;
            if (inside) found.emplace();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (!found->keyWithNul_ && line.find('\0') != std::string_view::npos)
            found->keyWithNul_.emplace(key);
        const std::string_view value = Trim(line.substr(eq + 1));
        found->entries_.emplace_back(
            Folded(key),
            ProfileEntry{std::string(CutAtNul(key)), std::string(CutAtNul(Unquote(value))),
                         IsFramed(value) && value.front() == '\''});
    }
    if (!found) return found;
    // Stable, so that of the keys of one name the first stays.
    auto& entries = found->entries_;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  entries.end());
    return found;
}

const ProfileEntry* ProfileValues::Lookup(std::string_view key) const {
    // The names asked for are trimmed like the names in the file, as Windows does.
    const std::string wanted = Folded(key);
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), wanted,
                         [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (at == entries_.end() || at->first != wanted) return nullptr;
    return &at->second;
}

std::optional<std::string_view> ProfileValues::Find(std::string_view key) const {
    const ProfileEntry* entry = Lookup(key);
    if (!entry) return std::nullopt;
    return entry->value;
}

bool ProfileValues::SingleQuoted(std::string_view key) const {
    const ProfileEntry* entry = Lookup(key);
    return entry && entry->singleQuoted;
}

// In order of folded name, not in the order of the file.
std::vector<ProfileEntry> ProfileValues::Entries() const {
    std::vector<ProfileEntry> entries;
    entries.reserve(entries_.size());
    for (const auto& entry : entries_) entries.push_back(entry.second);
    return entries;
}

std::vector<ProfileEntry> ProfileReader::Entries() const {
    return values_ ? values_->Entries() : std::vector<ProfileEntry>{};
}

std::optional<std::string> ProfileReader::KeyWithNul() const {
    return values_ ? values_->KeyWithNul() : std::nullopt;
}

bool ProfileReader::SingleQuoted(std::string_view key) const {
    return values_ && values_->SingleQuoted(key);
}

}  // namespace platform
