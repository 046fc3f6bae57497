#include "platform/profile.h"

#include <cstdint>
#include <unordered_map>

namespace platform {
namespace {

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

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

struct NoCaseHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ull;  // 64-bit FNV-1a, also where size_t is 32
        for (char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (Lower(a[i]) != Lower(b[i])) return false;
        return true;
    }
};

using KeyMap = std::unordered_map<std::string_view, std::string_view, NoCaseHash, NoCaseEqual>;

}  // namespace

struct Profile::Index {
    std::string text;
    // Views into text; the first section and the first key of a name win.
    std::unordered_map<std::string_view, KeyMap, NoCaseHash, NoCaseEqual> sections;
};

Profile::Profile(std::string text) : index_(std::make_unique<Index>()) {
    index_->text = std::move(text);
    std::string_view rest = index_->text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);

    KeyMap* current = nullptr;  // null: before the first header, or in a repeated section
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n'))
            rest.remove_prefix(1);
        if (line.empty()) continue;

        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            const std::string_view name = CutAtNul(Trim(line.substr(1, close - 1)));
            auto [it, fresh] = index_->sections.try_emplace(name);
            current = fresh ? &it->second : nullptr;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        const std::string_view key = CutAtNul(Trim(line.substr(0, eq)));
        const std::string_view value = CutAtNul(Unquote(Trim(line.substr(eq + 1))));
        current->try_emplace(key, value);
    }
}

Profile::~Profile() = default;
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;

std::optional<std::string_view> Profile::Find(std::string_view section,
                                              std::string_view key) const {
    // The names asked for are trimmed like the names in the file, as Windows does.
    section = CutAtNul(Trim(section));
    key = CutAtNul(Trim(key));
    const auto s = index_->sections.find(section);
    if (s == index_->sections.end()) return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

bool Profile::HasSection(std::string_view section) const {
    return index_->sections.contains(CutAtNul(Trim(section)));
}

}  // namespace platform
