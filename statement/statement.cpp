#include "statement/statement.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "platform/profile.h"
#include "platform/system.h"

std::string StatementFileFor(std::string_view dbSys) {
    // DbSys comes from a file; a separator in it would point outside the
    // current directory.
    if (dbSys.find_first_of("/\\") != std::string_view::npos) return {};
    return platform::StatementFilePath(dbSys);
}

int AppendSqlLine(std::string& statement, std::string_view line) {
    // Growing by at least doubling keeps a long section linear. If reserve
    // throws, the statement is untouched; after it, the appends cannot throw.
    const std::size_t needed = statement.size() + 1 + line.size();
    try {
        if (needed > statement.capacity()) {
            statement.reserve(std::max(needed, 2 * statement.capacity()));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    statement.append(1, ' ').append(line);
    return 1;
}

int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement) {
    return GetIniValues(section, dbSys, debug, out, statement, &platform::GetPrivateProfileStringA);
}

int GetIniValues(std::string_view section, std::string_view dbSys, bool debug, std::FILE* out,
                 std::string& statement, const ProfileReader& reader) {
    if (debug) std::fputs("\nStr GetIniValues\n", out);
    statement.clear();
    const std::string path = StatementFileFor(dbSys);
    if (path.empty()) return 3;
    const std::string sectionName(section);

    try {
        // A value that fills the buffer may have been cut: read it again in
        // a buffer three times the size.
        std::uint32_t capacity = 80;
        std::string buffer(capacity + 1, '\0');
        for (int n = 1;;) {
            char key[16];
            std::snprintf(key, sizeof key, "SQL%03d", n);
            const std::uint32_t len =
                reader(sectionName.c_str(), key, "", buffer.data(), capacity + 1, path.c_str());
            if (len == 0 || buffer[0] == '\0') break;
            if (len == capacity) {
                // The profile call counts in 32 bits: a value this long cannot be read whole.
                if (capacity > (UINT32_MAX - 1) / 3) {
                    statement.clear();
                    return 3;
                }
                capacity *= 3;
                buffer.assign(capacity + 1, '\0');
                continue;
            }
            // A line that cannot be added would change what the statement
            // does (a lost WHERE): then there is no statement at all.
            if (AppendSqlLine(statement, std::string_view(buffer.data(), len)) == 0) {
                statement.clear();
                return 3;
            }
            ++n;
        }
    } catch (const std::bad_alloc&) {
        statement.clear();
        statement.shrink_to_fit();
        return 3;
    }

    if (statement.empty()) return 3;
    if (debug) std::fprintf(out, "\nSQL-Statement :\n'%s'\n\n", statement.c_str());
    return 0;
}

std::string Placeholder(int k) {
    if (k < 1 || k > 99) return {};
    char text[8];
    std::snprintf(text, sizeof text, "$parm%02d", k);
    return text;
}

namespace {

constexpr std::size_t kPlaceholderSize = 7;  // "$parm" and two digits
constexpr int kMaxPlaceholder = 99;

// The number of the placeholder that starts at text[i], or 0 for none.
int PlaceholderAt(std::string_view text, std::size_t i) {
    if (text.size() - i < kPlaceholderSize || text.compare(i, 5, "$parm") != 0) return 0;
    const char tens = text[i + 5], ones = text[i + 6];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    return (tens - '0') * 10 + (ones - '0');  // "$parm00" gives 0: no placeholder
}

// Calls found(i, k) for each placeholder k that starts at an i < limit.
template <typename Found>
void ForEachPlaceholder(std::string_view text, std::size_t limit, Found found) {
    for (std::size_t i = text.find('$'); i != std::string_view::npos && i < limit;
         i = text.find('$', i + 1)) {
        if (const int k = PlaceholderAt(text, i)) found(i, k);
    }
}

// The text as a list of pieces (views of the statement and of the
// parameters), so that a replacement does not move what follows it.
class PieceText {
public:
    explicit PieceText(std::string_view text) : pieces_{text}, size_(text.size()) {}

    std::size_t size() const { return size_; }

    // The characters at [from, to), clipped to the text.
    std::string Slice(std::size_t from, std::size_t to) const {
        std::string out;
        std::size_t begin = 0;
        for (const std::string_view piece : pieces_) {
            const std::size_t end = begin + piece.size();
            if (end > from && begin < to) {
                const std::size_t lo = std::max(from, begin), hi = std::min(to, end);
                out.append(piece.substr(lo - begin, hi - lo));
            }
            begin = end;
        }
        return out;
    }

    void Replace(std::size_t at, std::size_t count, std::string_view with) {
        std::vector<std::string_view> next;
        next.reserve(pieces_.size() + 2);
        bool inserted = false;
        std::size_t begin = 0;
        for (const std::string_view piece : pieces_) {
            const std::size_t end = begin + piece.size();
            if (end <= at) {
                next.push_back(piece);
            } else {
                if (begin < at) next.push_back(piece.substr(0, at - begin));
                if (!inserted) next.push_back(with);
                inserted = true;
                if (end > at + count)
                    next.push_back(piece.substr(std::max(begin, at + count) - begin));
            }
            begin = end;
        }
        if (!inserted) next.push_back(with);
        pieces_.swap(next);
        size_ = size_ - count + with.size();
    }

    std::string Join() const {
        std::string out;
        out.reserve(size_);
        for (const std::string_view piece : pieces_) out.append(piece);
        return out;
    }

private:
    std::vector<std::string_view> pieces_;
    std::size_t size_;
};

}  // namespace

// Searching the whole text again for every placeholder would cost 99 passes
// over a text that grows with every value put in. Instead the first
// occurrence of every placeholder is kept up to date: two placeholders can
// never overlap (no '$' stands inside one), so a replacement destroys no
// other occurrence and moves those behind it by a known amount, and new
// occurrences can only start in the value put in or in the six characters
// before it. The result is the same as searching from the start each time.
void ReplaceParms(std::string& statement, std::span<const std::string> parms) {
    const std::size_t usable = std::min<std::size_t>(parms.size(), kMaxPlaceholder);
    if (usable == 0) return;
    constexpr std::size_t kNone = std::string::npos;
    std::array<std::size_t, kMaxPlaceholder + 1> first;
    first.fill(kNone);
    auto note = [&first](std::size_t offset) {
        return
            [&first, offset](std::size_t i, int k) { first[k] = std::min(first[k], offset + i); };
    };
    ForEachPlaceholder(statement, statement.size(), note(0));

    PieceText text(statement);
    bool changed = false;
    for (std::size_t k = 1; k <= usable; ++k) {
        const std::size_t at = first[k];
        if (at == kNone) continue;
        const std::string_view value = parms[k - 1];
        text.Replace(at, kPlaceholderSize, value);
        changed = true;
        for (std::size_t j = k + 1; j <= kMaxPlaceholder; ++j) {
            if (first[j] != kNone && first[j] > at)
                first[j] = first[j] - kPlaceholderSize + value.size();
        }

        // New occurrences start in [from, end).
        const std::size_t from = at >= kPlaceholderSize - 1 ? at - (kPlaceholderSize - 1) : 0;
        const std::size_t end = at + value.size();
        constexpr std::size_t kContext = kPlaceholderSize - 1;
        if (value.size() <= 4 * kContext) {
            ForEachPlaceholder(text.Slice(from, end + kContext), end - from, note(from));
        } else {
            // Across the junctions from small copies, inside the value from the value itself.
            ForEachPlaceholder(text.Slice(from, at + kContext), at - from, note(from));
            ForEachPlaceholder(value, value.size() - kContext, note(at));
            ForEachPlaceholder(text.Slice(end - kContext, end + kContext), kContext,
                               note(end - kContext));
        }
    }
    if (!changed) return;
    std::string joined = text.Join();
    statement.swap(joined);
}
