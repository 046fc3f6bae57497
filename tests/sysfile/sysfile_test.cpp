#include "sysfile/sysfile.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "sysfile/decrypt.h"
#include "tests/support/tempdir.h"

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

std::string V(std::string_view plain) {
    return EncryptValue(plain, kKey);
}

std::string Decrypted(std::string_view text) {
    std::string out;
    DecryptValue(text, out, kKey);
    return out;
}

TEST(FindCharPos, NthOrLastOrNone) {
    struct Case {
        std::string_view text;
        int n;
        int pos;
    };
    const Case cases[] = {
        {"a;b;c;d", 1, 1}, {"a;b;c;d", 2, 3}, {"a;b", 2, 1},  // fewer than n: the last one
        {";", 1, 0},       {"abc", 1, -1},    {"", 1, -1},   {"a;b", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCharPos(c.text, ';', c.n), c.pos) << c.text << " " << c.n;
}

TEST(CopySubstring, LengthRules) {
    std::string dst = "old";
    CopySubstring("abc;def\n", 4, 3, dst);
    EXPECT_EQ(dst, "def");
    CopySubstring("abc;def\n", 4, 0, dst);
    EXPECT_EQ(dst, "def\n");  // length 0: the rest, line break included
    CopySubstring("abc;def\n", 8, 0, dst);
    EXPECT_EQ(dst, "");
    dst = "kept";
    CopySubstring("abc;def\n", 1, -1, dst);
    EXPECT_EQ(dst, "kept");
    CopySubstring("abc", 1, 10, dst);  // held to the text
    EXPECT_EQ(dst, "bc");
}

struct FileCase {
    const char* what;
    std::string bytes;
    const char* name;
    std::string expected;
};

// Two-line records: line A "x;section;y", line B "number;key;value".
std::vector<FileCase> FileCases() {
    const std::string four = "h;S1;x\n1;DATABASE;" + V("dsn") + "\nh;S2;x\n2;LOGIN;" + V("user") +
                             "\nh;S3;x\n3;PASS;" + V("pw") + "\nh;S4;x\n4;DB_SYSTEM;" +
                             V("SQLITE") + "\n";
    const std::string login = "h;S9;x\n2;LOGIN;" + V("later") + "\n";
    return {
        {"first record whose key matches", four, "LOGIN", "user"},
        {"last of four", four, "DB_SYSTEM", "SQLITE"},
        {"no record matches", four, "NOPE", ""},
        {"key case differs", "h;S;x\n1;login;" + V("lower") + "\n" + login, "LOGIN", "later"},
        {"no trimming", "h;S;x\n1; LOGIN;" + V("blank") + "\n" + login, "LOGIN", "later"},
        // 15 more characters: a CR left in the value would complete a second block.
        {"CR LF line ends", "h;S;x\r\n1;LOGIN;" + V("abcdefgh") + "0123456789ABCDE\r\n", "LOGIN",
         "abcdefgh"},
        {"lone CR stays", "h;S;x\n1;LOGIN\r;" + V("cr") + "\n" + login, "LOGIN", "later"},
        {"Ctrl-Z ends the file", "h;S;x\n1;PASS;" + V("pw") + "\n\x1a" + login, "LOGIN", ""},
        {"odd last line never examined", "h;S;x\n1;PASS;" + V("pw") + "\n0;LOGIN;" + V("odd"),
         "LOGIN", ""},
        {"last line without line break", "h;S;x\n2;LOGIN;" + V("tail"), "LOGIN", "tail"},
        {"';' kept in the value", "h;S;x\n2;LOGIN;" + V("abcdefgh") + ";0123456789ABCDE\n", "LOGIN",
         Decrypted(V("abcdefgh") + ";0123456789ABCDE")},
        {"number 0 taken by every lookup", "h;S;x\n0;DB_SYSTEM;" + V("zero") + "\n" + login,
         "LOGIN", "zero"},
        {"number text not a number", "h;S;x\nx5;OTHER;" + V("nan") + "\n" + login, "LOGIN", "nan"},
        {"number wraps at 32 bits", "h;S;x\n4294967296;OTHER;" + V("wrap") + "\n" + login, "LOGIN",
         "wrap"},
        {"number atoi-like",
         "h;S;x\n 7x;OTHER;" + V("seven") + "\nh;S;x\n -0;OTHER;" + V("minus") + "\n", "LOGIN",
         "minus"},
        {"blank line A", "h;S;x\n1;PASS;" + V("pw") + "\n\n5;OTHER;" + V("blank") + "\n" + login,
         "LOGIN", "blank"},
        {"line A with one ';'", "h;S\n5;OTHER;" + V("one") + "\n" + login, "LOGIN", "one"},
        {"line A with ';;': the rest is the section", "h;;S;x\n5;OTHER;" + V("adj") + "\n" + login,
         "LOGIN", "later"},
        {"line B begins with ';'", "h;S;x\n;OTHER;" + V("semi") + "\n" + login, "LOGIN", "semi"},
        {"line B without ';' is all value", "h;S;x\n" + V("whole") + "\n" + login, "LOGIN",
         "whole"},
        {"line B with one ';'", "h;S;x\n0;" + V("single") + "\n" + login, "LOGIN", "single"},
        {"line B with ';;': key is the rest", "h;S;x\n5;;LOGIN;" + V("adj") + "\n" + login, "LOGIN",
         "later"},
        {"empty value: first accepted wins", "h;S;x\n2;LOGIN;\n" + login, "LOGIN", ""},
        {"5,000-character line before",
         "h;S;" + std::string(5000, 'x') + "\n5;OTHER;" + V("o") + "\n" + login, "LOGIN", "later"},
        {"long value", "h;S;x\n2;LOGIN;" + V(std::string(300, 'w')) + "\n", "LOGIN",
         std::string(300, 'w')},
        {"empty file", "", "LOGIN", ""},
    };
}

TEST(GetDbValue, SystemFiles) {
    TempDir dir;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.what);
        const auto text = ReadSystemFile(dir.Write("sys.ini", c.bytes));
        ASSERT_TRUE(text.has_value());
        DbRecord record;
        record.value = "stale";
        GetDbValue(record, "", c.name, 0, *text, kKey);
        EXPECT_EQ(record.value, c.expected);
    }
}

TEST(GetDbValue, SectionOrNumberAloneIsEnough) {
    const std::string text = "h;S1;x\n1;A;" + V("one") + "\nh;S2;x\n2;B;" + V("two") + "\n";
    DbRecord record;
    GetDbValue(record, "S2", "NONE", -1, text, kKey);
    EXPECT_EQ(record.value, "two");
    EXPECT_EQ(record.section, "S2");
    EXPECT_EQ(record.key, "B");
    EXPECT_EQ(record.number, 2);
    GetDbValue(record, "NONE", "NONE", 1, text, kKey);
    EXPECT_EQ(record.value, "one");
    GetDbValue(record, "NONE", "NONE", 3, text, kKey);
    EXPECT_EQ(record.value, "");
    EXPECT_EQ(record.key, "");

    const std::string negative = "h;S1;x\n-4294967297;A;" + V("minus") + "\n";
    GetDbValue(record, "NONE", "NONE", -1, negative, kKey);
    EXPECT_EQ(record.value, "minus");
}

std::int32_t AtoiWrapping(const std::string& s) {
    std::size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return 0;
    const bool negative = s[i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    std::uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + (s[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

// The record lookup as first written: every record copied out with the
// helpers, one pair of lines at a time.
DbRecord ReferenceLookup(std::string_view text, std::string_view name, std::string_view key) {
    std::size_t pos = 0;
    auto line = [&]() -> std::optional<std::string_view> {
        if (pos >= text.size()) return std::nullopt;
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view l = text.substr(pos, end - pos);
        pos = end;
        return l;
    };
    for (;;) {
        const auto a = line();
        const auto b = line();
        if (!b) return {};
        DbRecord r;
        const int pA1 = FindCharPos(*a, ';', 1), pA2 = FindCharPos(*a, ';', 2);
        CopySubstring(*a, pA1 + 1, pA2 - pA1 - 1, r.section);
        const int pB1 = FindCharPos(*b, ';', 1), pB2 = FindCharPos(*b, ';', 2);
        std::string numberText;
        CopySubstring(*b, 0, pB1, numberText);
        r.number = AtoiWrapping(numberText);
        CopySubstring(*b, pB1 + 1, pB2 - pB1 - 1, r.key);
        const std::size_t lf = b->find('\n');
        const int e = static_cast<int>(lf == std::string_view::npos ? b->size() : lf);
        CopySubstring(*b, pB2 + 1, pB1 != -1 ? e - pB2 - 1 : 0, r.value);
        if (r.section.empty() || r.key == name || r.number == 0) {
            std::string plain;
            DecryptValue(r.value, plain, key);
            r.value = plain;
            return r;
        }
    }
}

// Files of short random lines made of separators, names and digits, so that
// separators fall at every offset of the eight-byte steps of the scan.
TEST(GetDbValue, SameAsCopyingEveryRecord) {
    std::mt19937 rng(4711);
    const std::string value = V("random");
    const std::vector<std::string> tokens = {";",        ";",     "\n",  "\n",  "\r",
                                             "1",        "0",     "42",  " ",   "x",
                                             "DATABASE", "LOGIN", "KEY", value, "xxxxxxxxxxx"};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    const char* names[] = {"DATABASE", "LOGIN", "PASS", "DB_SYSTEM"};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int t = length(rng); t > 0; --t) text += tokens[pick(rng)];
        DbLookup lookups[] = {{names[0], {}}, {names[1], {}}, {names[2], {}}, {names[3], {}}};
        GetDbValues(lookups, "", 0, text, kKey);
        for (int i = 0; i < 4; ++i) {
            DbRecord record;
            GetDbValue(record, "", names[i], 0, text, kKey);
            const DbRecord expected = ReferenceLookup(text, names[i], kKey);
            ASSERT_EQ(record.value, expected.value) << round << " " << names[i] << ": " << text;
            ASSERT_EQ(record.key, expected.key) << round << ": " << text;
            ASSERT_EQ(record.section, expected.section) << round << ": " << text;
            ASSERT_EQ(lookups[i].value, expected.value) << round << " " << names[i] << ": " << text;
        }
    }
}

TEST(GetDbValues, OnePassGivesWhatEachLookupGives) {
    TempDir dir;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.what);
        const auto text = ReadSystemFile(dir.Write("sys.ini", c.bytes));
        ASSERT_TRUE(text.has_value());
        DbLookup lookups[] = {{"DATABASE", "stale"}, {c.name, "stale"}, {"PASS", {}}, {"NOPE", {}}};
        GetDbValues(lookups, "", 0, *text, kKey);
        for (const DbLookup& lookup : lookups) {
            DbRecord record;
            GetDbValue(record, "", lookup.name, 0, *text, kKey);
            EXPECT_EQ(lookup.value, record.value) << lookup.name;
        }
    }
}

// Piece sizes that put piece ends inside lines, on CR LF pairs and before
// records longer than a piece, and the size a run reads with.
constexpr std::size_t kPieceSizes[] = {2, 3, 5, 64, 100, 256 * 1024};

// The lookups on the file read piece by piece give what they give on the
// whole text as ReadSystemFile reads it.
void ExpectSameFromFile(const std::string& path, std::span<const char* const> names,
                        const std::string& what) {
    const std::string text = ReadSystemFile(path).value_or(std::string());
    std::vector<DbLookup> whole, pieces;
    for (const char* name : names) whole.push_back({name, {}});
    GetDbValues(whole, "", 0, text, kKey);
    for (const std::size_t piece : kPieceSizes) {
        pieces.clear();
        for (const char* name : names) pieces.push_back({name, "stale"});
        ASSERT_TRUE(GetDbValuesFromFile(pieces, "", 0, path, kKey, piece)) << what;
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(pieces[i].value, whole[i].value)
                << what << ", piece " << piece << ", " << names[i];
    }
}

TEST(GetDbValuesFromFile, SameAsTheWholeText) {
    TempDir dir;
    for (const FileCase& c : FileCases()) {
        const char* names[] = {"DATABASE", c.name, "PASS", "NOPE"};
        ExpectSameFromFile(dir.Write("sys.ini", c.bytes), names, c.what);
    }
}

// Random files in text mode: CR LF, lone CRs and Ctrl-Z anywhere, against
// whole-text lookups for every piece size.
TEST(GetDbValuesFromFile, RandomFilesInPieces) {
    TempDir dir;
    std::mt19937 rng(815);
    const std::string value = V("random");
    const std::vector<std::string> tokens = {
        ";",  ";",        "\n",    "\r\n", "\r",  "\x1a", "0",
        "17", "DATABASE", "LOGIN", "PASS", value, " ",    "xxxxxxxxxxxxxxxxxxxxxxx"};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 80);
    const char* names[] = {"DATABASE", "LOGIN", "PASS", "DB_SYSTEM"};
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        for (int t = length(rng); t > 0; --t) {
            const std::string& token = tokens[pick(rng)];
            // Ctrl-Z rarely, or most files would end early.
            if (token == "\x1a" && round % 4 != 0) continue;
            bytes += token;
        }
        ExpectSameFromFile(dir.Write("sys.ini", bytes), names, std::to_string(round));
    }
}

// Records far longer than a piece, many pieces, the wanted ones at the end:
// the buffer grows and nothing is lost at piece ends.
TEST(GetDbValuesFromFile, LongLinesAndManyPieces) {
    TempDir dir;
    std::string bytes;
    for (int i = 1; i <= 3000; ++i)
        bytes +=
            ";S;x\r\n" + std::to_string(i) + ";K" + std::to_string(i) + ";" + V("filler") + "\n";
    bytes += "h;" + std::string(100000, 'a') + ";x\n5;" + std::string(70000, 'k') + ";v\r\n";
    bytes += "h;S;x\n9;LOGIN;" + V(std::string(5000, 'w')) + "\r\n";
    const char* names[] = {"LOGIN", "K2999", "NOPE"};
    ExpectSameFromFile(dir.Write("sys.ini", bytes), names, "long lines");
    DbLookup lookups[] = {{"LOGIN", {}}};
    ASSERT_TRUE(GetDbValuesFromFile(lookups, "", 0, dir.Write("sys.ini", bytes), kKey, 4096));
    EXPECT_EQ(lookups[0].value, std::string(5000, 'w'));
}

TEST(GetDbValuesFromFile, UnreadableLeavesEveryValueEmpty) {
    TempDir dir;
    for (const std::string& path : {dir.path() + "/missing.ini", dir.path()}) {
        DbLookup lookups[] = {{"DATABASE", "stale"}, {"LOGIN", "stale"}};
        EXPECT_FALSE(GetDbValuesFromFile(lookups, "", 0, path, kKey)) << path;
        EXPECT_EQ(lookups[0].value, "");
        EXPECT_EQ(lookups[1].value, "");
    }
}

TEST(ReadSystemFile, MissingOrDirectoryIsUnreadable) {
    TempDir dir;
    EXPECT_FALSE(ReadSystemFile(dir.path() + "/missing.ini").has_value());
    EXPECT_FALSE(ReadSystemFile(dir.path()).has_value());
    // The run looks up in an empty text then: every value stays empty.
    DbRecord record;
    GetDbValue(record, "", "DATABASE", 0, "", kKey);
    EXPECT_EQ(record.value, "");
}

}  // namespace
