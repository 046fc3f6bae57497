#include "sysfile/sysfile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "sysfile/record_fields.h"

namespace sysfile {
namespace {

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

bool IsLowerCaseHex(std::string_view value) {
    return value.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos &&
           value.find_first_of("abcdef") != std::string_view::npos;
}

// The line of text that starts at pos, its line break kept, and pos moved
// past it; nullopt at the end.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    return line;
}

// A run looks up with an empty selector and the number 0: a record is
// accepted for its section, its key or its number. The password's record
// answers no other name: a catch-all PASS record would otherwise send the
// password as the user name or the data source, and into the server's log.
bool Accepts(const Record& record, const RecordRule& rule) {
    for (const RecordRule& other : kRecordRules) {
        if (other.secret && record.key == other.name && other.id != rule.id) return false;
    }
    return record.section.empty() || record.key == rule.name || record.number == 0;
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

std::optional<Record> RecordReader::Next() {
    const auto a = NextLine(text_, pos_);
    const auto b = NextLine(text_, pos_);
    if (!b) return std::nullopt;
    Record record;
    record.lineA = line_;
    line_ += 2;
    record.textB = *b;

    const int pA1 = FindCharPos(*a, ';', 1);
    const int pA2 = FindCharPos(*a, ';', 2);
    record.section = Substring(*a, pA1 + 1, pA2 - pA1 - 1);

    const int pB1 = FindCharPos(*b, ';', 1);
    const int pB2 = FindCharPos(*b, ';', 2);
    // No ';' in line B gives no number text at all: the number stays 0.
    if (pB1 != -1) record.number = Atoi(Substring(*b, 0, pB1));
    record.key = Substring(*b, pB1 + 1, pB2 - pB1 - 1);
    if (pB1 != -1) {
        // A line holds one line break at most, at its end. Substring would
        // take an empty value as the rest, the break: no value either way.
        const std::size_t e = b->ends_with('\n') ? b->size() - 1 : b->size();
        const std::size_t from = static_cast<std::size_t>(pB2) + 1;
        record.value = b->substr(from, e - from);
    } else {
        record.value = *b;
    }
    return record;
}

bool StartsWithUtf16Mark(std::string_view fileText) {
    return fileText.starts_with("\xFF\xFE") || fileText.starts_with("\xFE\xFF");
}

std::optional<Record> LookUp(std::string_view fileText, RecordId id) {
    RecordReader reader(fileText);
    while (auto record = reader.Next()) {
        if (Accepts(*record, Rule(id))) return record;
    }
    return std::nullopt;
}

std::array<Shadowing, kRecordRules.size()> ShadowedRecords(std::string_view fileText) {
    std::array<Shadowing, kRecordRules.size()> lookups;
    RecordReader reader(fileText);
    while (const auto record = reader.Next()) {
        for (const RecordRule& rule : kRecordRules) {
            if (!Accepts(*record, rule)) continue;
            Shadowing& lookup = lookups[static_cast<std::size_t>(rule.id)];
            if (lookup.used == 0)
                lookup.used = record->lineA;
            else
                lookup.shadowed.push_back(record->lineA);
        }
    }
    return lookups;
}

namespace {

// The value and the source of one record, for a ConnectionValues const or not.
template <class Values>
auto Fields(Values& values, RecordId id) {
    switch (id) {
        case RecordId::kDatabase:
            return std::pair(&values.database, &values.databaseSource);
        case RecordId::kLogin:
            return std::pair(&values.login, &values.loginSource);
        case RecordId::kPass:
            return std::pair(&values.password, &values.passwordSource);
        case RecordId::kDbSystem:
            break;
    }
    return std::pair(&values.dbSys, &values.dbSysSource);
}

}  // namespace

platform::SecretString& ConnectionValues::Value(RecordId id) {
    return *Fields(*this, id).first;
}

const platform::SecretString& ConnectionValues::Value(RecordId id) const {
    return *Fields(*this, id).first;
}

RecordSource& ConnectionValues::Source(RecordId id) {
    return *Fields(*this, id).second;
}

const RecordSource& ConnectionValues::Source(RecordId id) const {
    return *Fields(*this, id).second;
}

ConnectionValues LookUpConnectionValues(std::string_view fileText, const Cipher& cipher) {
    ConnectionValues values;
    for (const RecordRule& rule : kRecordRules) {
        if (const auto record = LookUp(fileText, rule.id)) {
            values.Value(rule.id) = cipher.Decrypt(record->value);
            values.Source(rule.id) = {record->lineA, std::string(record->key),
                                      IsLowerCaseHex(record->value)};
        }
    }
    return values;
}

bool IsControlCharacter(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool FitsRecord(RecordId id, std::string_view plain) {
    const bool isName = Rule(id).printableName;
    for (const char c : plain) {
        if (IsControlCharacter(c)) return false;
        if (isName && static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

}  // namespace sysfile
