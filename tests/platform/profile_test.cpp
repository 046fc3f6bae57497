/*
 * Pins down how an INI file is read: which bytes make up a section, a key and a value, and what a
 * lookup gives when one of them is absent. The tables hand text straight to ProfileValues::Parse,
 * which picks out one section, and then ask that section by key. The tests that need real files
 * write them into a TempDir and go through ProfileReader, which takes a path and a section name. A
 * value that is not there comes back as an empty optional, kept apart from a value that is there
 * but empty.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// One lookup: the text of a file, the names asked for and the expected outcome. The text is a
// std::string because some rows hold a NUL byte, which a plain C string could not carry past.
struct Case {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> value;  // nullopt: not found
};

// Takes the length by hand, since a std::string built from the pointer alone would stop at the
// first NUL. The count covers the literal without its closing NUL: "[S]\n" is 4 bytes and
// "k=ab\0cd\n" is 8, hence the 12 in the table. A smaller number would silently shorten the file
// under test.
std::string Bytes(const char* s, std::size_t n) {
    return std::string(s, n);
}

const std::vector<Case>& Cases() {
    // Several rows settle which of two candidates wins. A header runs to the last bracket, so "[S]
    // x ] junk" names the section "S] x". Of two sections with the same name the first one counts:
    // j=4 under the later [s] is not found when S is asked for j.
    static const std::vector<Case> cases = {
        {"plain", "[S]\nk=v\n", "S", "k", "v"},
        {"section case", "[Sec]\nk=v\n", "sEC", "k", "v"},
        {"key case", "[S]\nSql001=v\n", "S", "SQL001", "v"},
        {"names asked for are trimmed", "[S]\nk=v\n", " S\t", " k ", "v"},
        {"whole name only", "[S]\nSQL0011=v\n", "S", "SQL001", std::nullopt},
        {"crlf", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
        {"lone cr breaks lines", "[S]\rk=v\rj=w", "S", "j", "w"},
        {"blank lines", "\n\n[S]\n\n\nk=v\n\n", "S", "k", "v"},
        {"trims around key and value", "[S]\n \t k \t=  a b \t\n", "S", "k", "a b"},
        {"vt ff ctrl-z are blanks",
         "[S]\n\vk\f=\x1a"
         "v\x1a\n",
         "S", "k", "v"},
        {"header trimmed", "  [  S  ]  \nk=v\n", "S", "k", "v"},
        {"text after last bracket", "[S] x ] junk\nk=v\n", "S] x", "k", "v"},
        {"no closing bracket is no header", "[S]\nk=1\n[T\nk=2\n", "S", "k", "1"},
        {"first equals splits", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"line without equals ignored", "[S]\nnonsense\nk=v\n", "S", "k", "v"},
        {"semicolon line is a key", "[S]\n;k=v\n", "S", ";k", "v"},
        {"semicolon is not a comment", "[S]\n;SQL001=x\n", "S", "SQL001", std::nullopt},
        {"semicolon after value stays", "[S]\nk=v ; note\n", "S", "k", "v ; note"},
        {"hash line is a key", "[S]\n#k=v\n", "S", "#k", "v"},
        {"double quotes removed", "[S]\nk=\" a \"\n", "S", "k", " a "},
        {"single quotes removed", "[S]\nk='a'\n", "S", "k", "a"},
        {"mixed quotes stay", "[S]\nk=\"a'\n", "S", "k", "\"a'"},
        {"open quote stays", "[S]\nk=\"abc\n", "S", "k", "\"abc"},
        {"lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty quotes give empty", "[S]\nk=\"\"\n", "S", "k", ""},
        {"quotes inside stay", "[S]\nk=a \"b\" c\n", "S", "k", "a \"b\" c"},
        {"first section of a name", "[S]\nk=1\n[T]\nk=2\n[s]\nk=3\nj=4\n", "S", "j", std::nullopt},
        {"first key of a name", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"keys before any header", "k=0\n[S]\nj=1\n", "S", "k", std::nullopt},
        {"empty value", "[S]\nk=\n", "S", "k", ""},
        {"missing section", "[S]\nk=v\n", "T", "k", std::nullopt},
        {"empty section name", "[]\nk=v\n", "", "k", "v"},
        {"utf8 bom skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"nul ends value", Bytes("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
        {"nul ends key", Bytes("[S]\nk\0x=v\n", 10), "S", "k", "v"},
        {"long line", "[S]\nk=" + std::string(100000, 'x') + "\n", "S", "k",
         std::string(100000, 'x')},
    };
    return cases;
}

TEST(ProfileValues, FollowTheWindowsRules) {
    for (const Case& c : Cases()) {
        const auto section = platform::ProfileValues::Parse(c.file, c.section);
        // A missing section and a missing key both end as nullopt here, so the table cannot tell
        // them apart. ProfileReader's Presence, tested below, makes that distinction.
        const auto got = section ? section->Find(c.key) : std::nullopt;
        if (c.value) {
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(std::string(*got), *c.value) << c.name;
        } else {
            // Dereferencing got in the message is sound because gtest evaluates the streamed text
            // only when the expectation fails, which here means that got holds a value.
            EXPECT_FALSE(got.has_value()) << c.name << ": got '" << std::string(*got) << "'";
        }
    }
}

// What no value by key shows: every key of the section, and the first line
// whose key or value a NUL byte cuts.
TEST(ProfileValues, EntriesAndTheKeyWithANul) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> keys;  // as written, sorted by folded name
        // The full key of the cut line, NUL included, whereas the key list holds it only up to the
        // NUL. In "SQL\0002" the octal escape takes three digits, so the text is SQL, a NUL byte
        // and the character 2: it is listed as "SQL" and reported here in full.
        std::optional<std::string> keyWithNul;
    } cases[] = {
        {"keys as written, each once",
         "[S]\n Sql002 =b\nSQL001=a\nsql001=c\n[T]\nx=1\n",
         {"SQL001", "Sql002"},
         std::nullopt},
        {"nul in a value",
         "[S]\nSQL001=a\nSQL002=b\0c\nSQL003=\0\n"s,
         {"SQL001", "SQL002", "SQL003"},
         "SQL002"},
        {"nul in a key", "[S]\nSQL\0002=x\n"s, {"SQL"}, "SQL\0002"s},
        {"nul in another section", "[T]\nk=\0\n[S]\nk=v\n"s, {"k"}, std::nullopt},
        {"nul in a line without =", "[S]\nab\0c\nk=v\n"s, {"k"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto section = platform::ProfileValues::Parse(c.file, "S");
        ASSERT_TRUE(section) << c.name;
        std::vector<std::string> keys;
        for (const platform::ProfileEntry& e : section->Entries()) {
            keys.push_back(e.key);
            // The list and the lookup must agree on each key. With SQL001=a followed by sql001=c
            // there is one entry, spelt as in the first line, and looking it up has to give that
            // same entry's value.
            EXPECT_EQ(section->Find(e.key), e.value) << c.name;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(section->KeyWithNul(), c.keyWithNul) << c.name;
    }
}

// The 5000 characters must come back uncut, and the key "e" must give an empty string where
// "missing" gives nullopt. The empty key is an ordinary miss, as no line of this file has an empty
// name before its equals sign.
TEST(ProfileReader, WholeValuesFromTheFile) {
    TempDir dir;
    const std::string path =
        dir.Write("a.ini", "[S]\nk=abcdef\nq=\"xyz\"\ne=\nlong=" + std::string(5000, 'x') + "\n");
    const platform::ProfileReader s(path, "S");
    EXPECT_EQ(s.Value("k"), "abcdef");
    EXPECT_EQ(platform::ProfileReader(path, "s").Value("Q"), "xyz");
    EXPECT_EQ(s.Value("e"), "");
    EXPECT_EQ(s.Value("long"), std::string(5000, 'x'));
    for (const char* key : {"missing", ""}) EXPECT_EQ(s.Value(key), std::nullopt) << key;
    EXPECT_EQ(platform::ProfileReader(path, "T").Value("k"), std::nullopt);
}

TEST(ProfileReader, PresenceTellsWhyAValueIsMissing) {
    TempDir dir;
    const std::string path = dir.Write("p.ini", "[S]\nk=v\n[E]\n");
    using P = platform::ProfileSection;
    // A section counts as present by its header alone: [E] has no keys and is still found, even
    // when asked for as " e ". Only the kNoFile rows carry an errno value, ENOENT for a path that
    // does not exist and EISDIR for a directory.
    const struct {
        std::string path;
        const char* section;
        P presence;
        int error;
    } cases[] = {{path, "S", P::kPresent, 0},
                 {path, " e ", P::kPresent, 0},
                 {path, "T", P::kNoSection, 0},
                 {dir.path() + "/none", "S", P::kNoFile, ENOENT},
                 {dir.path(), "S", P::kNoFile, EISDIR}};
    for (const auto& c : cases) {
        const platform::ProfileReader reader(c.path, c.section);
        // Starts at a value no row expects, so the check below also proves that Presence writes 0
        // when the file could be read.
        int error = -1;
        EXPECT_EQ(reader.Presence(error), c.presence) << c.path << " " << c.section;
        EXPECT_EQ(error, c.error) << c.path << " " << c.section;
        if (c.presence == P::kNoFile) {
            EXPECT_EQ(reader.Value("k"), std::nullopt) << c.path;
        }
    }
}

// Nothing is kept between readers: a file changed between runs reads anew.
TEST(ProfileReader, EachReaderReadsTheFileAsItStands) {
    TempDir dir;
    const std::string path = dir.Write("again.ini", "[S]\nk=first\n");
    // Must succeed before the rewrite: it makes sure the first text was really read, so that a
    // value kept by path and section would show up as "first" further down.
    ASSERT_EQ(platform::ProfileReader(path, "S").Value("k"), "first");
    dir.Write("again.ini", "[S]\nk=second\n");
    EXPECT_EQ(platform::ProfileReader(path, "S").Value("k"), "second");
}

// A pair of single quotes taken off is told, so that a caller for whom they
// were text can refuse the line; double quotes are the file's way to keep blanks.
TEST(ProfileValues, TellsWhichValuesLostSingleQuotes) {
    // Only the outermost pair is looked at. 'a' || 'b' begins and ends with a single quote, so it
    // loses both and becomes a' || 'b. In "'status'" the double quotes go, and the single quotes
    // inside stay as text without setting the flag.
    const struct {
        const char* line;
        const char* value;
        bool singleQuoted;
    } cases[] = {
        {"k='status'", "status", true},
        {"k=  'a b'  ", "a b", true},
        {"k=''", "", true},
        {"k=\"'status'\"", "'status'", false},
        {"k=\" a \"", " a ", false},
        {"k='", "'", false},
        {"k='a' || 'b'", "a' || 'b", true},
        {"k='a", "'a", false},
        {"k=x = 'a'", "x = 'a'", false},
    };
    for (const auto& c : cases) {
        // The line is the last of the file and has no line break after it, so each row also shows
        // that the end of the text ends a value.
        const auto section = platform::ProfileValues::Parse(std::string("[S]\n") + c.line, "S");
        ASSERT_TRUE(section) << c.line;
        EXPECT_EQ(section->Find("K"), c.value) << c.line;
        EXPECT_EQ(section->SingleQuoted(" K "), c.singleQuoted) << c.line;
    }
    const auto section = platform::ProfileValues::Parse("[S]\nk='a'\n", "S");
    EXPECT_FALSE(section->SingleQuoted("missing"));
}

TEST(IsUtf16Text, ByMarkOrNulPattern) {
    using namespace std::string_literals;
    // Without a mark, the NULs of ASCII text decide: they fall on every second byte, odd offsets
    // for little-endian and even ones for big-endian. The unit AC 20 has no NUL, yet its
    // neighbours still tip the balance. One stray NUL in a line, or a single unit on its own, is
    // not enough.
    const struct {
        const char* name;
        std::string bytes;
        bool utf16;
    } cases[] = {
        {"little-endian mark", "\xFF\xFE[\0S\0]\0"s, true},
        {"big-endian mark", "\xFE\xFF\0[\0S\0]"s, true},
        {"little-endian without a mark", "[\0S\0]\0\n\0S\0Q\0L\0"s, true},
        {"big-endian without a mark", "\0[\0S\0]\0\n\0S\0Q\0L"s, true},
        {"a non-ASCII unit among them", "[\0\xAC\x20]\0\n\0"s, true},
        {"UTF-8", "[S]\nSQL001=UPDATE t\n", false},
        {"UTF-8 mark", "\xEF\xBB\xBF[S]\n", false},
        {"one NUL in a line", "[S]\nSQL001=ab\0cd\n"s, false},
        {"empty", "", false},
        {"one unit", "a\0"s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsUtf16Text(c.bytes), c.utf16) << c.name;
}

TEST(ProfileReader, TellsAUtf16FileAndSingleQuotes) {
    TempDir dir;
    std::string utf16 = "\xFF\xFE";
    // Widens each character to a little-endian unit by adding a zero byte, '[' becoming 5B 00.
    // This works because the text is plain ASCII.
    for (const char c : std::string("[S]\r\nk=v\r\n")) utf16 += {c, '\0'};
    const platform::ProfileReader wide(dir.Write("wide.ini", utf16), "S");
    int error = 0;
    // The header is not recognised in the wide text, so the reader reports no section although the
    // file has one. Utf16 is what lets a caller tell this from a section that is really absent.
    EXPECT_EQ(wide.Presence(error), platform::ProfileSection::kNoSection);
    EXPECT_TRUE(wide.Utf16());
    const platform::ProfileReader narrow(dir.Write("narrow.ini", "[S]\nk='v'\nd=\"v\"\n"), "S");
    EXPECT_FALSE(narrow.Utf16());
    EXPECT_TRUE(narrow.SingleQuoted("k"));
    EXPECT_FALSE(narrow.SingleQuoted("d"));
    EXPECT_FALSE(platform::ProfileReader(dir.path() + "/none", "S").SingleQuoted("k"));
}

}  // namespace
