#include "statement/statement.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/profile.h"

namespace statement {
namespace {

constexpr int kMaxParms = 99;  // as many as kParmDigits can number

std::optional<std::string> StatementFilePath(std::string_view dbSys) {
    // DbSys comes from a file; a separator in it would point outside the
    // current directory.
    if (dbSys.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return platform::LocalPath(StatementFileName(dbSys));
}

// The number of a key "SQL" + digits (letters in any case), as digits
// without leading zeros ("" for zero); none for any other key.
std::optional<std::string_view> LineNumberOf(std::string_view key) {
    if (key.size() < 4 || (key[0] | 0x20) != 's' || (key[1] | 0x20) != 'q' ||
        (key[2] | 0x20) != 'l')
        return std::nullopt;
    std::string_view digits = key.substr(3);
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// Whether the number a is below b, both as LineNumberOf gives them: any
// count of digits compares.
bool Below(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The lowest-numbered key SQLn with a value whose number is not below
// ended's: a line that reading key after key never reached. An equal number
// counts too, since a key of another spelling (SQL2 for SQL002) is not read.
std::optional<std::string> LaterLine(const platform::ProfileReader& profile, std::size_t ended) {
    const std::string endedNumber = std::to_string(ended);
    std::optional<std::string> found;
    std::string_view foundNumber;
    std::vector<platform::ProfileEntry> entries = profile.Entries();
    for (const platform::ProfileEntry& entry : entries) {
        const auto number = LineNumberOf(entry.key);
        if (!number || entry.value.empty() || Below(*number, endedNumber)) continue;
        if (found && !Below(*number, foundNumber)) continue;
        found = entry.key;
        foundNumber = *number;
    }
    return found;
}

}  // namespace

std::string StatementFileName(std::string_view dbSys) {
    return std::string("ZANDOREX.").append(dbSys).append(".INI");
}

std::optional<std::size_t> FindPlaceholder(std::string_view statement) {
    // The stem cannot overlap itself: the next one starts after it.
    for (std::size_t at = statement.find(kPlaceholderStem); at != std::string_view::npos;
         at = statement.find(kPlaceholderStem, at + kPlaceholderStem.size())) {
        if (ParmNumberAt(statement, at + kPlaceholderStem.size())) return at;
    }
    return std::nullopt;
}

std::string LineKey(std::size_t n) {
    char key[32];
    std::snprintf(key, sizeof key, "SQL%03zu", n);
    return key;
}

StatementRead ReadStatement(std::string_view section, std::string_view dbSys) {
    StatementRead read;
    auto path = StatementFilePath(dbSys);
    if (!path) {
        read.problem = StatementProblem::kDbSysRefused;
        return read;
    }
    read.path = std::move(*path);
    const platform::ProfileReader profile(read.path, section);
    std::string statement;
    for (std::size_t n = 1;; ++n) {
        const auto line = profile.Value(LineKey(n));
        if (!line || line->empty()) break;
        if (read.singleQuotedKey.empty() && profile.SingleQuoted(LineKey(n)))
            read.singleQuotedKey = LineKey(n);
        statement.append(1, ' ');
        read.lineStarts.push_back(statement.size());
        statement.append(*line);
    }
    if (!statement.empty()) {
        read.text = std::move(statement);
        if (auto key = profile.KeyWithNul()) {
            read.problem = StatementProblem::kNulByte;
            read.key = std::move(*key);
        } else if (auto later = LaterLine(profile, read.lineStarts.size() + 1)) {
            read.problem = StatementProblem::kLaterLine;
            read.key = std::move(*later);
        }
        return read;
    }
    // Only a failed read asks why: a run that finds its statement pays nothing.
    read.utf16 = profile.Utf16();
    switch (profile.Presence(read.fileError)) {
        case platform::ProfileSection::kNoFile:
            read.problem = StatementProblem::kNoFile;
            break;
        case platform::ProfileSection::kNoSection:
            read.problem = StatementProblem::kNoSection;
            break;
        case platform::ProfileSection::kPresent:
            read.problem = StatementProblem::kNoFirstLine;
            // A NUL that emptied SQL001 is the cause to name.
            if (auto key = profile.KeyWithNul()) {
                read.problem = StatementProblem::kNulByte;
                read.key = std::move(*key);
            }
            break;
    }
    return read;
}

std::vector<std::size_t> ReplaceParms(std::string& statement, std::span<const std::string> parms) {
    std::vector<std::size_t> put;
    const int count = static_cast<int>(std::min<std::size_t>(parms.size(), kMaxParms));
    for (int k = 1; k <= count; ++k) {
        std::string placeholder(kPlaceholderSize, '0');
        std::ranges::copy(kPlaceholderStem, placeholder.begin());
        for (std::size_t i = kPlaceholderSize, n = static_cast<std::size_t>(k); n > 0; n /= 10)
            placeholder[--i] = static_cast<char>('0' + n % 10);
        const std::size_t at = statement.find(placeholder);
        if (at == std::string::npos) continue;
        statement.replace(at, kPlaceholderSize, parms[static_cast<std::size_t>(k - 1)]);
        put.push_back(static_cast<std::size_t>(k - 1));
    }
    return put;
}

std::vector<std::size_t> BindMarkers(std::string& statement, std::span<const std::string> parms,
                                     Dialect dialect) {
    return BindMarkers(statement, parms, dialect, QuotingsOf(dialect).front());
}

std::vector<std::size_t> BindMarkers(std::string& statement, std::span<const std::string> parms,
                                     Dialect dialect, Quoting quoting) {
    std::vector<std::size_t> bound;
    const std::size_t given = std::min<std::size_t>(parms.size(), kMaxParms);
    if (given == 0) return bound;  // no marker can have its value
    const std::string_view text = statement;
    std::string result;
    std::size_t copied = 0;  // text before this is in result
    for (const Marker& marker : FindMarkers(text, dialect, quoting)) {
        if (static_cast<std::size_t>(marker.number) > given) continue;
        if (bound.empty()) result.reserve(text.size());
        result.append(text, copied, marker.at - copied).push_back('?');
        copied = marker.at + kMarkerSize;
        bound.push_back(static_cast<std::size_t>(marker.number - 1));
    }
    // Statements without markers keep their text untouched.
    if (bound.empty()) return bound;
    result.append(text, copied);
    statement = std::move(result);
    return bound;
}

}  // namespace statement
