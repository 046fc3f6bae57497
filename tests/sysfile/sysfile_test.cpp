/*
 * Checks how the four connection values are found in a text of two-line records, from the small
 * splitting helpers up to the whole lookup. Table cases are written to a file, read back and
 * looked up; the results are compared with literal values and with GetDbValue, which also serves
 * as the reference for random texts. The last test looks at line numbers instead of values: which
 * record answers a lookup and which later ones it passes over. One cipher encrypts the records and
 * decrypts the results, so both sides share a key.
 */
#include "sysfile/sysfile.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/record_fields.h"
#include "tests/support/tempdir.h"
#include "tests/sysfile/lookup_oracle.h"

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

// Built on the first call and then shared by V, Decrypted and the lookups; records encrypted under
// another key would not give the expected plain texts.
const sysfile::Cipher& TestCipher() {
    static const sysfile::Cipher cipher(kKey);
    return cipher;
}

std::string V(std::string_view plain) {
    return TestCipher().Encrypt(plain);
}

// The string is copied out of the view within the same expression, while the result of Decrypt
// still exists. The case that keeps a ';' in the value uses this to state its expectation:
// whatever the cipher makes of the whole remaining text.
std::string Decrypted(std::string_view text) {
    return std::string(TestCipher().Decrypt(text).View());
}

TEST(FindCharPos, NthOrLastOrNone) {
    struct Case {
        std::string_view text;
        int n;
        int pos;
    };
    // Positions count from 0: in "a;b;c;d" the second ';' is at 3. "a;b" has just one, so asking
    // for the second gives that one, at 1. With n = 0 the answer is -1 although a ';' is there.
    const Case cases[] = {
        {"a;b;c;d", 1, 1}, {"a;b;c;d", 2, 3}, {"a;b", 2, 1},  // fewer than n: the last one
        {";", 1, 0},       {"abc", 1, -1},    {"", 1, -1},   {"a;b", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysfile::FindCharPos(c.text, ';', c.n), c.pos) << c.text << " " << c.n;
}

TEST(Substring, LengthRules) {
    EXPECT_EQ(sysfile::Substring("abc;def\n", 4, 3), "def");
    EXPECT_EQ(sysfile::Substring("abc;def\n", 4, 0),
              "def\n");  // length 0: the rest, line break included
    // The text has 8 characters, so start 8 is just past the last one: the rest is empty, not an
    // error.
    EXPECT_EQ(sysfile::Substring("abc;def\n", 8, 0), "");
    EXPECT_EQ(sysfile::Substring("abc;def\n", 1, -1), "");  // a negative length takes nothing
    EXPECT_EQ(sysfile::Substring("abc", 1, 10), "bc");      // held to the text
}

// One file and one lookup in it: name must be an entry of kNames, and expected is the decrypted
// value, empty when no record answers.
struct FileCase {
    const char* what;
    std::string bytes;
    const char* name;
    std::string expected;
};

// Records far longer than any real one, the wanted one after thousands.
std::string LongLines() {
    std::string bytes;
    // Numbers start at 1 because a record numbered 0 answers every lookup: it would give LOGIN
    // "filler" before the wanted record is reached.
    for (int i = 1; i <= 3000; ++i)
        bytes +=
            ";S;x\r\n" + std::to_string(i) + ";K" + std::to_string(i) + ";" + V("filler") + "\n";
    bytes += "h;" + std::string(100000, 'a') + ";x\n5;" + std::string(70000, 'k') + ";v\r\n";
    bytes += "h;S;x\n9;LOGIN;" + V(std::string(5000, 'w')) + "\r\n";
    return bytes;
}

// Two-line records: line A "x;section;y", line B "number;key;value".
std::vector<FileCase> FileCases() {
    const std::string four = "h;S1;x\n1;DATABASE;" + V("dsn") + "\nh;S2;x\n2;LOGIN;" + V("user") +
                             "\nh;S3;x\n3;PASS;" + V("pw") + "\nh;S4;x\n4;DB_SYSTEM;" +
                             V("SQLITE") + "\n";
    // Placed behind the record under test, this shows what became of it: "later" means it was
    // passed over, any other value that it was taken.
    const std::string login = "h;S9;x\n2;LOGIN;" + V("later") + "\n";
    // A record answers a lookup by its exact key, or under a key other than PASS when its number
    // reads as 0 or its section is empty. 4294967296 is 2^32 and leaves 0 in 32 bits, so that
    // OTHER record gives LOGIN "wrap". " 7x" reads as 7 and is passed over, while " -0" reads as 0
    // and gives "minus".
    return {
        {"first record whose key matches", four, "LOGIN", "user"},
        {"last of four", four, "DB_SYSTEM", "SQLITE"},
        {"no record matches", "h;S1;x\n1;DATABASE;" + V("dsn") + "\n", "LOGIN", ""},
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
        {"long lines and many records", LongLines(), "LOGIN", std::string(5000, 'w')},
        {"empty file", "", "LOGIN", ""},
        // The password's record answers no other lookup, whatever makes it a catch-all.
        {"PASS with number 0: not the login", "h;S;x\n0;PASS;" + V("pw") + "\n" + login, "LOGIN",
         "later"},
        {"PASS with number 0: still the password", "h;S;x\n0;PASS;" + V("pw") + "\n" + login,
         "PASS", "pw"},
        {"PASS under a blank line A: not the data source",
         "\n1;PASS;" + V("pw") + "\nh;S;x\n1;DATABASE;" + V("dsn") + "\n", "DATABASE", "dsn"},
        {"PASS under one ';': not the system", "h;S\n;PASS;" + V("pw") + "\n", "DB_SYSTEM", ""},
    };
}

// The order is shared with the array LookUp returns. A name added here also needs its value there,
// and the loops that count to 4 must grow with it.
constexpr std::string_view kNames[] = {"DATABASE", "LOGIN", "PASS", "DB_SYSTEM"};

// The four values of a run, in the order of kNames.
std::array<std::string, 4> LookUp(std::string_view text) {
    const sysfile::ConnectionValues v = sysfile::LookUpConnectionValues(text, TestCipher());
    return {std::string(v.database.View()), std::string(v.login.View()),
            std::string(v.password.View()), std::string(v.dbSys.View())};
}

// A fatal gtest assertion needs a function returning void, so an unknown name is recorded as a
// failure and index 0 keeps the caller within the array.
std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < 4; ++i)
        if (kNames[i] == name) return i;
    ADD_FAILURE() << "not a looked-up name: " << name;
    return 0;
}

// Each case's value, and every other name as the one-name scan finds it.
TEST(LookUpConnectionValues, SystemFiles) {
    TempDir dir;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.what);
        // Going through a file means the line ends and the Ctrl-Z are judged as ReadTextFile hands
        // them on.
        const auto text = platform::ReadTextFile(dir.Write("sys.ini", c.bytes));
        ASSERT_TRUE(text.has_value());
        const auto values = LookUp(*text);
        EXPECT_EQ(values[IndexOf(c.name)], c.expected);
        // All four names are compared, so a record that wrongly answers a second lookup shows up
        // even though the case states one value.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], GetDbValue(*text, kNames[i], TestCipher())) << kNames[i];
    }
}

// Files of short random lines made of separators, names and digits: the
// lookup gives what the lookup as first written gives.
TEST(LookUpConnectionValues, SameAsTheFirstWrittenLookup) {
    // The fixed seed repeats the same texts from run to run with one standard library; the
    // distributions may draw differently in another.
    std::mt19937 rng(4711);
    const std::string value = V("random");
    // ";" and the line break stand twice among the 16 tokens, so each comes up once in eight draws
    // and more texts form records. DB_SYSTEM is absent: its lookup can be answered only by a
    // record taken regardless of its key.
    const std::vector<std::string> tokens = {
        ";", ";", "\n",       "\n",    "\r",  "1",   "0",           "42",
        " ", "x", "DATABASE", "LOGIN", "KEY", value, "xxxxxxxxxxx", "PASS"};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // The length is drawn once per text and counts tokens, not characters; 0 gives an empty
        // text.
        for (int t = length(rng); t > 0; --t) text += tokens[pick(rng)];
        const auto values = LookUp(text);
        for (std::size_t i = 0; i < 4; ++i) {
            // Stops at the first difference and prints the text, which is enough to turn it into a
            // case of its own.
            ASSERT_EQ(values[i], GetDbValue(text, kNames[i], TestCipher()))
                << round << " " << kNames[i] << ": " << text;
        }
    }
}

TEST(LookUpConnectionValues, UnreadableFileGivesEmptyValues) {
    TempDir dir;
    EXPECT_FALSE(platform::ReadTextFile(dir.path() + "/missing.ini").has_value());
    EXPECT_FALSE(platform::ReadTextFile(dir.path()).has_value());
    // The run looks up in an empty text then: every value stays empty.
    for (const std::string& value : LookUp("")) EXPECT_EQ(value, "");
}

// Which record each lookup takes and which later ones it passes over; the
// one it takes is LookUp's.
TEST(ShadowedRecords, LaterRecordsThatAnswerTheSameLookup) {
    using Lines = std::vector<std::size_t>;
    const std::string v = V("v");
    const std::string four = "h;S1;x\n1;DATABASE;" + v + "\nh;S2;x\n2;LOGIN;" + v +
                             "\nh;S3;x\n3;PASS;" + v + "\nh;S4;x\n4;DB_SYSTEM;" + v + "\n";
    // Records are named by the number of their line A, counted from 1, so the four records above
    // are 1, 3, 5 and 7, and 0 means that none answers. A record put in front moves them to 3, 5,
    // 7 and 9. An empty {} for shadowed stands for four empty lists.
    const struct {
        const char* what;
        std::string text;
        std::array<std::size_t, 4> used;  // DATABASE, LOGIN, PASS, DB_SYSTEM
        std::array<Lines, 4> shadowed;
    } cases[] = {
        {"one record each", four, {1, 3, 5, 7}, {}},
        {"a later DATABASE record",
         "h;S;x\n1;DATABASE;" + v + "\nh;S;x\n2;LOGIN;" + v + "\nh;T;x\n9;DATABASE;" + v + "\n",
         {1, 3, 0, 0},
         {Lines{5}, Lines{}, Lines{}, Lines{}}},
        {"catch-all of an empty section last, passed over by all four",
         four + "\n5;OTHER;" + v + "\n",
         {1, 3, 5, 7},
         {Lines{9}, Lines{9}, Lines{9}, Lines{9}}},
        {"number 0 first: every named record after it passed over",
         "h;S;x\n0;OTHER;" + v + "\n" + four,
         {1, 1, 1, 1},
         {Lines{3}, Lines{5}, Lines{7}, Lines{9}}},
        {"number text not a number, and one ';' in line A",
         "h;S;x\nx;DATABASE;" + v + "\nh;S\n7;LOGIN;" + v + "\n",
         {1, 1, 1, 1},
         {Lines{3}, Lines{3}, Lines{3}, Lines{3}}},
        {"a catch-all PASS record answers the password only",
         "h;S;x\n0;PASS;" + v + "\nh;S;x\n1;DATABASE;" + v + "\nh;S;x\n3;PASS;" + v + "\n",
         {3, 0, 1, 0},
         {Lines{}, Lines{}, Lines{5}, Lines{}}},
        {"a line A of ';;' is a section", "h;;x\n5;OTHER;" + v + "\n" + four, {3, 5, 7, 9}, {}},
        {"several passed over, in file order",
         "h;S;x\n1;LOGIN;" + v + "\nh;S;x\n1;LOGIN;" + v + "\n\n1;X;" + v + "\n",
         {5, 1, 5, 5},
         {Lines{}, Lines{3, 5}, Lines{}, Lines{}}},
        {"an odd last line is no record", four + "h;S;x\n", {1, 3, 5, 7}, {}},
        {"empty file", "", {0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No cipher is passed in, so the values play no part and all records can carry the same
        // one.
        const auto lookups = sysfile::ShadowedRecords(c.text);
        for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
            // The id serves as index into the results and both expected arrays, so the ids must
            // run from 0 in the order DATABASE, LOGIN, PASS, DB_SYSTEM.
            const auto i = static_cast<std::size_t>(rule.id);
            // This is the library's lookup of a single rule, not the helper above; an empty result
            // becomes 0 to match used.
            const auto taken = sysfile::LookUp(c.text, rule.id);
            EXPECT_EQ(lookups[i].used, taken ? taken->lineA : 0) << rule.name;
            EXPECT_EQ(lookups[i].used, c.used[i]) << rule.name;
            EXPECT_EQ(lookups[i].shadowed, c.shadowed[i]) << rule.name;
        }
    }
}

}  // namespace
