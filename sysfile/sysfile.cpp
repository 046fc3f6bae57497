#include "sysfile/sysfile.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/system.h"
#include "sysfile/decrypt.h"

namespace {

// A line of the file, its line break kept, with FindCharPos(text, ';', 1)
// and (text, ';', 2). Lines are taken whole, however long: a split line
// would shift the pairing of every later record.
struct Line {
    std::string_view text;
    int semicolon1 = -1;
    int semicolon2 = -1;
};

// The ';' and line breaks among 64 bytes, one bit a byte: a scan passes
// millions of short lines, and these two are all it stops at.
inline std::uint64_t Marks(const char* p) {
    std::uint64_t marks = 0;
#if defined(__SSE2__)
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, lf));
        marks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << i;
    }
#else
    for (int i = 0; i < 64; ++i) marks |= std::uint64_t{p[i] == ';' || p[i] == '\n'} << i;
#endif
    return marks;
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi as the deployed files were read with it: blanks, a sign, digits up to
// the first other character, 32-bit wrap-around instead of overflow.
inline std::int32_t NumberValue(std::string_view text) {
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

// The fields one by one, so that a scan computes only those it needs.
inline std::string_view SectionOf(const Line& a) {
    return SubstringView(a.text, a.semicolon1 + 1, a.semicolon2 - a.semicolon1 - 1);
}

// No ';' in line B: no number text at all, so the number is 0.
inline std::int32_t NumberOf(const Line& b) {
    return NumberValue(SubstringView(b.text, 0, b.semicolon1));
}

inline std::string_view KeyOf(const Line& b) {
    return SubstringView(b.text, b.semicolon1 + 1, b.semicolon2 - b.semicolon1 - 1);
}

inline RecordView ParseRecord(const Line& lineA, const Line& lineB) {
    RecordView record;
    record.section = SectionOf(lineA);
    record.number = NumberOf(lineB);
    record.key = KeyOf(lineB);
    const std::string_view b = lineB.text;
    const int pB2 = lineB.semicolon2;
    if (lineB.semicolon1 != -1) {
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

// Calls visit(lineA, lineB) for each record from the start of text until it
// returns true (stopped is set then). Unless last, more text follows and a
// record whose line B has no line break yet is left for later. Returns where
// the records not visited begin.
template <typename Visit>
std::size_t ScanRecords(std::string_view text, bool last, bool& stopped, Visit&& visit) {
    // Plain positions, not Line copies: the scan keeps them in registers.
    std::size_t recordStart = 0;
    std::size_t lineStart = 0;
    std::size_t endA = 0;
    int semicolonA1 = -1, semicolonA2 = -1;
    int semicolon1 = -1, semicolon2 = -1;
    int semicolons = 0;
    bool inLineB = false;
    // Ends the line before end; true when visit stops the scan.
    const auto endLine = [&](std::size_t end) {
        bool stop = false;
        if (inLineB) {
            const Line a{text.substr(recordStart, endA - recordStart), semicolonA1, semicolonA2};
            const Line b{text.substr(lineStart, end - lineStart), semicolon1, semicolon2};
            recordStart = end;
            stop = visit(a, b);
        } else {
            endA = end;
            semicolonA1 = semicolon1;
            semicolonA2 = semicolon2;
        }
        inLineB = !inLineB;
        lineStart = end;
        semicolons = 0;
        semicolon1 = semicolon2 = -1;
        return stop;
    };
    for (std::size_t base = 0; base < text.size(); base += 64) {
        std::uint64_t marks;
        if (base + 64 <= text.size()) {
            marks = Marks(text.data() + base);
        } else {
            char tail[64] = {};  // no ';' or line break in the padding
            text.copy(tail, 64, base);
            marks = Marks(tail);
        }
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marks));
            if (text[at] == '\n') {
                if (endLine(at + 1)) {
                    stopped = true;
                    return at + 1;
                }
            } else if (semicolons < 2) {
                const int offset = static_cast<int>(at - lineStart);
                if (semicolons++ == 0) semicolon1 = offset;
                semicolon2 = offset;
            }
        }
    }
    if (!last) return recordStart;
    // The last line without a line break; an odd last line is no record.
    if (inLineB && lineStart < text.size() && endLine(text.size())) stopped = true;
    return text.size();
}

// The values of several lookups, record by record: each lookup takes the
// first record it accepts. One key schedule serves all the values; it is
// wiped with the collector.
class ValueCollector {
public:
    ValueCollector(std::span<DbLookup> lookups, std::string_view selector, std::int32_t number,
                   std::string_view key)
        : lookups_(lookups),
          selector_(selector),
          number_(number),
          key_(key),
          done_(lookups.size(), false),
          pending_(lookups.size()) {
        for (auto n = number_; n > 0; n /= 10) ++numberDigits_;
        for (DbLookup& lookup : lookups_) {
            platform::SecureWipe(lookup.value);
            NoteName(lookup.name);
        }
    }
    ~ValueCollector() {
        if (scheduled_) platform::SecureWipe(&ctx_, sizeof ctx_);
    }
    ValueCollector(const ValueCollector&) = delete;
    ValueCollector& operator=(const ValueCollector&) = delete;

    // True once every lookup has its value.
    bool operator()(const Line& a, const Line& b) {
        // Most records are accepted by no lookup: the cheap tests first.
        const std::string_view key = KeyOf(b);
        const bool byAll = SectionOf(a) == selector_ || HasNumber(b);
        if (!byAll && !MayBeWanted(key)) return false;
        const std::string_view value = ParseRecord(a, b).value;
        for (std::size_t i = 0; i < lookups_.size(); ++i) {
            if (done_[i] || !(byAll || SameText(key, lookups_[i].name))) continue;
            if (!scheduled_) KeySchedule(ctx_, key_);
            scheduled_ = true;
            DecryptWithSchedule(ctx_, value, lookups_[i].value);
            done_[i] = true;
            --pending_;
        }
        return pending_ == 0;
    }

    void Forget() {
        for (DbLookup& lookup : lookups_) platform::SecureWipe(lookup.value);
    }

private:
    // A key can equal a name only if some name has its length and some
    // name its first letter: two bit tests instead of a loop over names.
    static unsigned LengthBit(std::string_view text) {
        return static_cast<unsigned>(std::min<std::size_t>(text.size(), 63));
    }
    static unsigned FirstLetter(std::string_view text) {
        return text.empty() ? 256u : static_cast<unsigned char>(text[0]);
    }
    void NoteName(std::string_view name) {
        lengths_ |= std::uint64_t{1} << LengthBit(name);
        const unsigned first = FirstLetter(name);
        firsts_[first / 64] |= std::uint64_t{1} << (first % 64);
    }
    bool MayBeWanted(std::string_view key) const {
        const unsigned first = FirstLetter(key);
        return ((lengths_ >> LengthBit(key)) & (firsts_[first / 64] >> (first % 64)) & 1) != 0;
    }

    // NumberOf(b) == number_, mostly without reading the digits: a number
    // text of at most 9 characters that starts with 1..9 has a value of
    // 1 to 999,999,999 with at most as many digits as the text has.
    bool HasNumber(const Line& b) const {
        const std::string_view text = SubstringView(b.text, 0, b.semicolon1);
        if (!text.empty() && text[0] >= '1' && text[0] <= '9' && text.size() <= 9 &&
            (number_ <= 0 || numberDigits_ > text.size()))
            return false;
        return NumberValue(text) == number_;
    }

    std::span<DbLookup> lookups_;
    std::string_view selector_;
    std::int32_t number_;
    std::string_view key_;
    std::vector<bool> done_;
    std::size_t pending_;
    std::uint64_t lengths_ = 0;
    std::uint64_t firsts_[5] = {};  // the last one for an empty text
    std::size_t numberDigits_ = 0;
    BlowfishContext ctx_;
    bool scheduled_ = false;
};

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
    bool stopped = false;
    ScanRecords(fileText, true, stopped, [&](const Line& a, const Line& b) {
        const RecordView found = ParseRecord(a, b);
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
    ValueCollector collect(lookups, selector, number, key);
    bool stopped = false;
    ScanRecords(fileText, true, stopped, collect);
}

bool GetDbValuesFromFile(std::span<DbLookup> lookups, std::string_view selector,
                         std::int32_t number, const std::string& path, std::string_view key,
                         std::size_t pieceSize) {
    ValueCollector collect(lookups, selector, number, key);
    platform::TextFileReader file(path);
    if (!file) return false;
    // A piece small enough to stay in the cache while it is scanned; the
    // buffer grows only for a record longer than half of it.
    std::size_t capacity = std::max<std::size_t>(pieceSize, 4);  // reads of 2 or more
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t kept = 0;  // the start of a record not complete yet
    for (bool stopped = false; !stopped;) {
        if (kept > capacity / 2) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), kept);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const std::size_t got = file.Read(buffer.get() + kept, capacity - kept);
        const std::string_view text(buffer.get(), kept + got);
        const std::size_t used = ScanRecords(text, got == 0, stopped, collect);
        if (got == 0) break;
        kept = text.size() - used;
        std::memmove(buffer.get(), buffer.get() + used, kept);
    }
    // A read error anywhere makes the file unreadable, as a whole read would.
    if (file.Finish()) return true;
    collect.Forget();
    return false;
}
