// Our INI layer (the one Linux uses) against the system's GetPrivateProfileStringA
// on the same files. Under Wine that is Wine's profile code, which is tested
// against Windows; every difference found is listed with what Windows gives.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/profile.h"
#include "tests/support/tempdir.h"

namespace {

struct Query {
    std::string section, key;
    // Set where our layer differs on purpose or by a known rule: what the
    // system gives (with the default "(none)"), and at which buffer size.
    std::optional<std::string> system = std::nullopt;
    std::uint32_t size = 4096;
};

struct Case {
    std::string name, file;
    std::vector<Query> queries;
};

std::string Utf16Le(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
}

std::vector<Case> Cases() {
    using namespace std::string_literals;
    return {
        {"CR only", "[S]\rk=v\rj=w\r", {{"S", "k"}, {"S", "j"}}},
        {"mixed breaks and blank lines", "\n\r\n[S]\n\r\r\nk=v\n\n\rj=w", {{"S", "k"}, {"S", "j"}}},
        {"LF CR", "[S]\n\rk=v\n\rj=w\n\r", {{"S", "k"}, {"S", "j"}}},
        {"quotes",
         "[S]\nd=\"abc\"\ns='abc'\nm=\"abc'\nh=\"abc\nl=\"\ne=\"\"\nb=\" a \"\nt=  \"x\"  \n"
         "i=\"a\"b\"\nq='\"'\nw=\"\"\"\n",
         {{"S", "d"},
          {"S", "s"},
          {"S", "m"},
          {"S", "h"},
          {"S", "l"},
          {"S", "e"},
          {"S", "b"},
          {"S", "t"},
          {"S", "i"},
          {"S", "q"},
          {"S", "w"}}},
        {"blanks",
         "[S]\n  k  =  v  w  \n\tt\t=\tx\ty\t\n\v\fvf\v=\f1\v\f\n",
         {{"S", "k"}, {"S", "t"}, {"S", "vf"}}},
        {"Ctrl-Z as blank",
         "[S]\n\x1ak\x1a=\x1av\x1a\nj=w\x1a\x1a\nafter=1\n",
         {{"S", "k"}, {"S", "j"}, {"S", "after"}}},
        {"Ctrl-Z on a line of its own", "[S]\nk=v\n\x1a\nj=w\n", {{"S", "k"}, {"S", "j"}}},
        {"NUL in value, key and header",
         "[S]\nk=v\0w\nab\0cd=x\n[T\0U]\nm=1\n"s,
         {{"S", "k"}, {"S", "ab"}, {"S", "ab\0cd"s}, {"T", "m"}}},
        {"NUL line", "[S]\n\0\nk=v\n"s, {{"S", "k"}}},
        {"UTF-8 BOM", "\xEF\xBB\xBF[S]\nk=v\n", {{"S", "k"}}},
        {"repeated section",
         "[S]\nk=1\n[T]\nx=1\n[S]\nk=2\nj=3\n",
         {{"S", "k"}, {"S", "j"}, {"T", "x"}}},
        {"repeated key", "[S]\nk=1\nK=2\n k =3\n", {{"S", "k"}}},
        // The system drops every line that starts with '[' and has no ']';
        // ours keeps "[T=4" as the key "[T" (no SQLnnn key can start so).
        {"header without ]",
         "[S]\nk=1\n[T\nk=2\nj=3\n[T=4\n",
         {{"S", "k"}, {"S", "j"}, {"T", "k"}, {"S", "[T", "(none)"}, {"S", "[T="}}},
        {"text after ]",
         "[S] tail ; x\nk=1\n[T]]x]y\nk=2\n",
         {{"S", "k"}, {"T]]x", "k"}, {"T]", "k"}, {"T", "k"}}},
        {"blanks in brackets", "[ S\t]\nk=1\n[  ]\nk=2\n", {{"S", "k"}, {" S\t", "k"}}},
        // The system keeps the lines before the first header as a section
        // named "", which then hides a later "[]"; ours has them in no section.
        {"empty header", "[]\nk=2\n", {{"", "k", "(none)"}}},
        {"lines before the first header", "k=0\n[S]\nk=1\n", {{"S", "k"}, {"", "k", "0"}}},
        {"semicolon and hash lines",
         "[S]\n;SQL001=x\n#k=y\nk=a;b ; c\n",
         {{"S", ";SQL001"}, {"S", "SQL001"}, {"S", "#k"}, {"S", "k"}}},
        {"case", "[SetStatus]\nSql001=x\n", {{"SETSTATUS", "SQL001"}, {"setstatus", "sql001"}}},
        {"equals",
         "[S]\nk=a=b\n=v\nk2==\nnoeq\n",
         {{"S", "k"}, {"S", "k2"}, {"S", "noeq"}, {"S", "k="}}},
        {"empty value", "[S]\nk=\nj= \t\n", {{"S", "k"}, {"S", "j"}}},
        {"no final line break", "[S]\nk=v", {{"S", "k"}}},
        {"long line", "[S]\nk=" + std::string(3000, 'x') + "\n", {{"S", "k"}}},
        {"missing section or key", "[S]\nk=v\n", {{"T", "k"}, {"S", "j"}, {"S", " k "}}},
        {"high bytes", "[S\xE4]\nk=\xE4\xF6\xFC\xDF\x80\x9F\n", {{"S\xE4", "k"}}},
        // Only ASCII letters fold, and only ASCII white space is trimmed, there too.
        {"non-ASCII case", "[\xC4rger]\nk=1\n", {{"\xE4RGER", "k"}, {"\xC4RGER", "k"}}},
        {"no-break space", "[S]\nk=\xA0v\xA0\n", {{"S", "k"}}},
        // With a UTF-8 mark the system decodes UTF-8 and hands out ANSI text;
        // ours skips the mark and hands out the bytes.
        {"UTF-8 BOM, non-ASCII", "\xEF\xBB\xBF[S]\nk=\xC3\xA4\n", {{"S", "k", "\xE4"}}},
    };
}

// Ours gives the whole value or nothing; nothing reads as the default here.
std::string Ours(const std::string& path, const Query& q) {
    const auto text = platform::ReadBinaryFile(path);
    if (!text) return "(none)";
    const auto section = platform::ProfileValues::Parse(*text, q.section);
    if (!section) return "(none)";
    return std::string(section->Find(q.key).value_or("(none)"));
}

std::string System(const char* path, const Query& q, std::uint32_t* count) {
    std::string buf(q.size, '\x7f');
    *count = ::GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "(none)", buf.data(),
                                        q.size, path);
    return buf.c_str();
}

TEST(ProfileAgainstSystem, SameValuesOnTheSameFiles) {
    TempDir dir;
    int n = 0;
    for (const Case& c : Cases()) {
        const std::string path = dir.Write("case" + std::to_string(n++) + ".ini", c.file);
        for (const Query& q : c.queries) {
            const std::string where = c.name + ": [" + q.section + "] " + q.key;
            std::uint32_t systemCount = 0;
            const std::string ours = Ours(path, q);
            const std::string system = System(path.c_str(), q, &systemCount);
            EXPECT_EQ(systemCount, system.size()) << where;
            if (q.system) {
                EXPECT_EQ(system, *q.system) << where << " (known difference)";
                EXPECT_NE(ours, system) << where << " (known difference gone)";
            } else {
                EXPECT_EQ(ours, system) << where;
            }
        }
    }
}

// The system cuts a value to size - 1 and returns that count, at the sizes
// around each value's length; the Windows reader grows its buffer on that
// count. One fault: the system takes the opening quote off, cuts, and then
// drops the last character if the buffer held the closing quote's place, so
// a quoted value of exactly size - 1 characters loses its last one (the
// Windows reader offers one byte more than it counts on).
TEST(ProfileAgainstSystem, SystemCutsOurValueAtEverySize) {
    TempDir dir;
    const std::string path = dir.Write(
        "cut.ini", "[S]\nplain=abcdef\nquoted=\"abcdef\"\nsingle='abcdef'\nhalf=\"abcdef\n");
    for (const char* key : {"plain", "quoted", "single", "half"}) {
        const std::string whole = Ours(path, {"S", key});
        for (std::uint32_t size = 1; size <= 10; ++size) {
            const Query q{"S", key, std::nullopt, size};
            const std::string ours = whole.substr(0, size - 1);
            std::uint32_t systemCount = 0;
            const std::string system = System(path.c_str(), q, &systemCount);
            const bool framed = key == std::string("quoted") || key == std::string("single");
            if (framed && size == 7) {
                EXPECT_EQ(ours, "abcdef");
                EXPECT_EQ(system, "abcde") << key << " (known difference)";
                continue;
            }
            EXPECT_EQ(ours, system) << key << " size " << size;
            EXPECT_EQ(ours.size(), systemCount) << key << " size " << size;
        }
    }
}

TEST(ProfileAgainstSystem, MissingFileOrDirectoryGivesTheDefault) {
    TempDir dir;
    for (const std::string& path : {dir.path() + "\\none.ini", dir.path()}) {
        const Query q{"S", "k"};
        std::uint32_t systemCount = 0;
        EXPECT_EQ(Ours(path, q), System(path.c_str(), q, &systemCount)) << path;
        EXPECT_EQ(systemCount, 6u);
    }
}

// UTF-16 statement files are not read by our layer; the system reads them.
TEST(ProfileAgainstSystem, Utf16FileIsReadOnlyByTheSystem) {
    TempDir dir;
    const std::string path = dir.Write("u16.ini", Utf16Le("[S]\r\nk=v\r\n"));
    std::uint32_t count = 0;
    EXPECT_EQ(System(path.c_str(), {"S", "k"}, &count), "v");
    EXPECT_EQ(Ours(path, {"S", "k"}), "(none)");
}

}  // namespace
