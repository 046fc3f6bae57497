#include "sysfile/sysfile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/system.h"
#include "sysfile/decrypt.h"

namespace {

// The next line of text from pos on, its line break kept, or nullopt at the
// end. Lines are taken whole, however long: a split line would shift the
// pairing of every later record.
// Also gives FindCharPos(line, ';', 1) and (line, ';', 2), found on the way:
// eight bytes at a time, since a scan passes millions of short lines.
struct Line {
    std::string_view text;
    int semicolon1 = -1;
    int semicolon2 = -1;
};

// The bytes of w equal to c, as their high bits (exact, no false matches).
constexpr std::uint64_t Matches(std::uint64_t w, unsigned char c) {
    const std::uint64_t x = w ^ (0x0101010101010101ull * c);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::optional<Line> NextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    Line line;
    int found = 0;
    auto note = [&](std::size_t at) {
        if (found++ == 0) line.semicolon1 = static_cast<int>(at - pos);
        line.semicolon2 = static_cast<int>(at - pos);
    };
    std::size_t i = pos;
    std::size_t end = std::string_view::npos;  // just behind the line break
    if constexpr (std::endian::native == std::endian::little) {
        for (; end == std::string_view::npos && found < 2 && i + 8 <= text.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, sizeof w);
            std::uint64_t semicolons = Matches(w, ';');
            if (const std::uint64_t lf = Matches(w, '\n')) {
                semicolons &= (lf & (0 - lf)) - 1;  // only those before the line break
                end = i + static_cast<std::size_t>(std::countr_zero(lf)) / 8 + 1;
            }
            for (; semicolons != 0 && found < 2; semicolons &= semicolons - 1) {
                note(i + static_cast<std::size_t>(std::countr_zero(semicolons)) / 8);
            }
        }
    }
    for (; end == std::string_view::npos && found < 2 && i < text.size(); ++i) {
        if (text[i] == ';') note(i);
        if (text[i] == '\n') end = i + 1;
    }
    if (end == std::string_view::npos) {
        const std::size_t lf = text.find('\n', i);
        end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    line.text = text.substr(pos, end - pos);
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

// CopySubstring into an empty destination, as a view of text.
inline std::string_view SubstringView(std::string_view text, int start, int len) {
    if (len < 0) return {};
    const std::size_t from = std::min(static_cast<std::size_t>(std::max(start, 0)), text.size());
    const std::size_t count = len == 0 ? std::string_view::npos : static_cast<std::size_t>(len);
    return text.substr(from, count);
}

// The fields of a record as views of its lines: a scan copies nothing for
// the records it passes by.
struct RecordView {
    std::int32_t number = 0;
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

inline RecordView ParseRecord(const Line& lineA, const Line& lineB) {
    RecordView record;
    const std::string_view a = lineA.text, b = lineB.text;
    const int pA1 = lineA.semicolon1;
    const int pA2 = lineA.semicolon2;
    record.section = SubstringView(a, pA1 + 1, pA2 - pA1 - 1);

    // No ';' in line B: no number text at all, so the number stays 0.
    const int pB1 = lineB.semicolon1;
    record.number = NumberValue(SubstringView(b, 0, pB1));

    const int pB2 = lineB.semicolon2;
    record.key = SubstringView(b, pB1 + 1, pB2 - pB1 - 1);

    if (pB1 != -1) {
        // A line holds one line break at most, at its end.
        const bool lf = !b.empty() && b.back() == '\n';
        const int e = static_cast<int>(lf ? b.size() - 1 : b.size());
        record.value = SubstringView(b, pB2 + 1, e - pB2 - 1);
    } else {
        record.value = SubstringView(b, pB2 + 1, 0);
    }
    return record;
}

// a == b; most keys differ from the names in their length or first letter.
inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}

bool Accepts(const RecordView& record, std::string_view selector, std::string_view name,
             std::int32_t number) {
    return record.section == selector || record.key == name || record.number == number;
}

// Calls visit(record) for each record from the start of the file until it
// returns true.
template <typename Visit>
void ScanRecords(std::string_view fileText, Visit visit) {
    std::size_t pos = 0;
    for (;;) {
        const auto a = NextLine(fileText, pos);
        const auto b = NextLine(fileText, pos);
        if (!b || visit(ParseRecord(*a, *b))) return;
    }
}

}  // namespace

int FindCharPos(std::string_view text, char ch, int n) {
    int found = -1;
    std::size_t from = 0;
    for (int count = 0; count < n; ++count) {
        const std::size_t at = text.find(ch, from);
        if (at == std::string_view::npos) break;
        found = static_cast<int>(at);
        from = at + 1;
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
    ScanRecords(fileText, [&](const RecordView& found) {
        if (!Accepts(found, selector, name, number)) return false;
        record.number = found.number;
        record.section.assign(found.section);
        record.key.assign(found.key);
        std::string plain;
        DecryptValue(found.value, plain, key);
        record.value.assign(plain);
        platform::SecureWipe(plain);
        return true;
    });
}

void GetDbValues(std::span<DbLookup> lookups, std::string_view selector, std::int32_t number,
                 std::string_view fileText, std::string_view key) {
    for (DbLookup& lookup : lookups) platform::SecureWipe(lookup.value);
    std::vector<bool> done(lookups.size(), false);
    std::size_t pending = lookups.size();
    // One key schedule for all values; it lives no longer than this call.
    BlowfishContext ctx;
    bool scheduled = false;
    ScanRecords(fileText, [&](const RecordView& found) {
        const bool byAll = found.section == selector || found.number == number;
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            if (done[i] || !(byAll || SameText(found.key, lookups[i].name))) continue;
            if (!scheduled) KeySchedule(ctx, key);
            scheduled = true;
            DecryptWithSchedule(ctx, found.value, lookups[i].value);
            done[i] = true;
            --pending;
        }
        return pending == 0;
    });
    if (scheduled) platform::SecureWipe(&ctx, sizeof ctx);
}
