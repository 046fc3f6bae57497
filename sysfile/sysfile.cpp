#include "sysfile/sysfile.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace sysfile {
namespace {

constexpr std::string_view kPassName = "PASS";

// The record under examination, its fields views of its two lines and its
// value still the value text.
struct Record {
    std::int32_t number = 0;
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi as the deployed files were read with it: blanks, a sign, digits up to
// the first other character, 32-bit wrap-around instead of overflow.
std::int32_t Atoi(std::string_view text) {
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

// The line of text that starts at pos, its line break kept, and pos moved
// past it; nullopt at the end. Lines are taken whole, however long: a split
// line would shift the pairing of every later record.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    return line;
}

// Section from line A; number, key and value from line B.
Record Parse(std::string_view a, std::string_view b) {
    Record record;
    const int pA1 = FindCharPos(a, ';', 1);
    const int pA2 = FindCharPos(a, ';', 2);
    record.section = Substring(a, pA1 + 1, pA2 - pA1 - 1);

    const int pB1 = FindCharPos(b, ';', 1);
    const int pB2 = FindCharPos(b, ';', 2);
    // No ';' in line B gives no number text at all: the number stays 0.
    if (pB1 != -1) record.number = Atoi(Substring(b, 0, pB1));
    record.key = Substring(b, pB1 + 1, pB2 - pB1 - 1);
    if (pB1 != -1) {
        // A line holds one line break at most, at its end.
        const int e = static_cast<int>(b.ends_with('\n') ? b.size() - 1 : b.size());
        record.value = Substring(b, pB2 + 1, e - pB2 - 1);
    } else {
        record.value = Substring(b, pB2 + 1, 0);
    }
    return record;
}

// A run looks up with an empty selector and the number 0: a record is
// accepted for its section, its key or its number. The password's record
// answers no other name: a catch-all PASS record would otherwise send the
// password as the user name or the data source, and into the server's log.
bool Accepts(const Record& record, std::string_view name) {
    if (record.key == kPassName && name != kPassName) return false;
    return record.section.empty() || record.key == name || record.number == 0;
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

std::string_view Substring(std::string_view text, int start, int len) {
    if (len < 0) return {};
    const std::size_t from = std::min(static_cast<std::size_t>(std::max(start, 0)), text.size());
    const std::size_t count = len == 0 ? std::string_view::npos : static_cast<std::size_t>(len);
    return text.substr(from, count);
}

// One scan for the four names, which gives what a scan from the start per
// name gives: each name takes the first record that accepts it.
ConnectionValues LookUpConnectionValues(std::string_view fileText, const Cipher& cipher) {
    ConnectionValues values;
    struct Wanted {
        std::string_view name;
        platform::SecretString& value;
        bool found = false;
    };
    Wanted wanted[] = {{"DATABASE", values.database},
                       {"LOGIN", values.login},
                       {"PASS", values.password},
                       {"DB_SYSTEM", values.dbSystem}};
    int pending = 4;
    for (std::size_t pos = 0; pending > 0;) {
        const auto lineA = NextLine(fileText, pos);
        const auto lineB = NextLine(fileText, pos);
        // Only the read of line B counts: an odd last line is no record.
        if (!lineB) break;
        const Record record = Parse(*lineA, *lineB);
        for (Wanted& w : wanted) {
            if (w.found || !Accepts(record, w.name)) continue;
            w.value = cipher.Decrypt(record.value);
            w.found = true;
            --pending;
        }
    }
    return values;
}

}  // namespace sysfile
