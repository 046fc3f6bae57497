#include "sysfile/sysfile.h"

#include <algorithm>
#include <optional>

#include "platform/file.h"
#include "platform/system.h"
#include "sysfile/decrypt.h"

namespace {

// The next line of text from pos on, its line break kept, or nullopt at the
// end. Lines are taken whole, however long: a split line would shift the
// pairing of every later record.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    return line;
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi as the deployed files were read with it: blanks, a sign, digits up to
// the first other character, 32-bit wrap-around instead of overflow.
std::int32_t NumberValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

void Clear(DbRecord& record) {
    record.number = 0;
    record.section.clear();
    record.key.clear();
    platform::SecureWipe(record.value);
}

void ParseRecord(std::string_view a, std::string_view b, DbRecord& record) {
    const int pA1 = FindCharPos(a, ';', 1);
    const int pA2 = FindCharPos(a, ';', 2);
    CopySubstring(a, pA1 + 1, pA2 - pA1 - 1, record.section);

    // No ';' in line B: no number text at all, so the number stays 0.
    const int pB1 = FindCharPos(b, ';', 1);
    std::string numberText;
    CopySubstring(b, 0, pB1, numberText);
    record.number = NumberValue(numberText);

    const int pB2 = FindCharPos(b, ';', 2);
    CopySubstring(b, pB1 + 1, pB2 - pB1 - 1, record.key);

    if (pB1 != -1) {
        const std::size_t lf = b.find('\n');
        const int e = static_cast<int>(lf == std::string_view::npos ? b.size() : lf);
        CopySubstring(b, pB2 + 1, e - pB2 - 1, record.value);
    } else {
        CopySubstring(b, pB2 + 1, 0, record.value);
    }
}

}  // namespace

int FindCharPos(std::string_view text, char ch, int n) {
    int found = -1;
    int count = 0;
    for (std::size_t i = 0; i < text.size() && count < n; ++i) {
        if (text[i] == ch) {
            found = static_cast<int>(i);
            ++count;
        }
    }
    return found;
}

void CopySubstring(std::string_view text, int start, int len, std::string& dst) {
    if (len < 0) return;
    const std::size_t from = std::min(static_cast<std::size_t>(std::max(start, 0)), text.size());
    const std::size_t count = len == 0 ? std::string_view::npos : static_cast<std::size_t>(len);
    dst.assign(text.substr(from, count));
}

std::optional<std::string> ReadSystemFile(const std::string& path) {
    return platform::ReadTextFile(path);
}

void GetDbValue(DbRecord& record, std::string_view selector, std::string_view name,
                std::int32_t number, std::string_view fileText, std::string_view key) {
    Clear(record);
    std::size_t pos = 0;
    for (;;) {
        const auto a = NextLine(fileText, pos);
        const auto b = NextLine(fileText, pos);
        if (!b) {
            Clear(record);
            return;
        }
        ParseRecord(*a, *b, record);
        if (record.section == selector || record.key == name || record.number == number) {
            std::string plain;
            DecryptValue(record.value, plain, key);
            record.value.assign(plain);
            platform::SecureWipe(plain);
            return;
        }
        Clear(record);
    }
}
