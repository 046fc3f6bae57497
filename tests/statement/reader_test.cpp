#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "statement/statement.h"
#include "tests/support/tempdir.h"

namespace {

// The reader on real files, from the current directory.
class StatementFile : public ::testing::Test {
protected:
    // The directory to go back to has to be noted before the change. Both steps are fatal, so that
    // no test body runs in the wrong directory.
    void SetUp() override {
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { ASSERT_EQ(chdir(oldCwd_), 0); }

    TempDir dir_;
    char oldCwd_[4096];
};

TEST_F(StatementFile, JoinsLinesWithALeadingBlank) {
    dir_.Write("ZANDOREX.ABC.INI",
               "[SEC]\nSQL001=UPDATE T SET A = 1\nSQL002=WHERE B = 2\nNOTE=not a line\n");
    const statement::StatementRead read = statement::ReadStatement("SEC", "ABC");
    EXPECT_EQ(read.text, " UPDATE T SET A = 1 WHERE B = 2");
    EXPECT_EQ(read.problem, statement::StatementProblem::kNone);
}

// The first empty or missing key ends the statement; a key SQLn with a value
// after it refuses the statement, named as written, the lowest first. Keys
// that are no SQLn, or empty ones, end it as before.
TEST_F(StatementFile, ALineAfterAGapRefusesTheStatement) {
    using P = statement::StatementProblem;
    // A later line is recognised by its number, not its spelling: SQL0002 and sql2 are not read as
    // the second line, but they count as left behind. Of 1000, 4 and a number too long for 64 bits
    // the 4 is named, so the long one must not wrap round to something lower. SQL0 and SQL1 lie
    // before the gap, and names with anything else around the digits are no lines.
    const struct {
        const char* dbSys;
        const char* after;  // the lines after SQL001=a
        P problem;
        const char* key;
    } cases[] = {
        {"GAP1", "SQL003=never\n", P::kLaterLine, "SQL003"},
        {"GAP2", "SQL002=\nSQL003=never\n", P::kLaterLine, "SQL003"},
        {"GAP3", "SQL002=\"\"\nSQL003=never\n", P::kLaterLine, "SQL003"},
        {"GAP4", "SQL002= \t\nSQL003=never\n", P::kLaterLine, "SQL003"},
        {"GAP5", "SQL0002=x\n", P::kLaterLine, "SQL0002"},
        {"GAP6", "sql2=x\n", P::kLaterLine, "sql2"},
        {"GAP7", "SQL1000=x\nSQL0004=y\nSQL99999999999999999999999=z\n", P::kLaterLine, "SQL0004"},
        {"GAP8", "SQL002=\nSQL003=\nSQL004=\"\"\n", P::kNone, ""},
        {"GAP9", "SQL1=x\nSQL0=y\nSQL=z\nSQL003x=w\nXSQL003=v\nSQL 003=u\n", P::kNone, ""}};
    for (const auto& c : cases) {
        // The last section has an SQL002 of its own, which must neither fill the gap nor count as
        // a later line.
        dir_.Write(std::string("ZANDOREX.") + c.dbSys + ".INI",
                   std::string("[S]\nSQL001=a\n") + c.after + "[T]\nSQL002=other section\n");
        const statement::StatementRead read = statement::ReadStatement("S", c.dbSys);
        // The text up to the gap comes back even when the statement is refused, so a caller has to
        // look at the problem and not only at the text.
        EXPECT_EQ(read.text, " a") << c.dbSys;
        EXPECT_EQ(read.problem, c.problem) << c.dbSys;
        EXPECT_EQ(read.key, c.key) << c.dbSys;
    }
}

// A NUL byte in any line of the section refuses it, named by its key; with
// SQL001 emptied by one, the NUL is the cause.
TEST_F(StatementFile, ANulByteRefusesTheStatement) {
    using P = statement::StatementProblem;
    using namespace std::string_literals;
    // The s suffix makes this a std::string with its full length; a plain literal would end at the
    // first NUL. A digit right after \0 would be read as part of the escape.
    dir_.Write("ZANDOREX.NUL.INI",
               "[A]\nSQL001=UPDATE T SET A = 1 \0 WHERE B = 2\n"
               "[B]\nSQL001=UPDATE T\nNOTE=x\0y\n"
               "[C]\nSQL001=\0UPDATE T\n"
               "[D]\nSQL001=UPDATE T\n[E]\nk=\0\n"s);
    const struct {
        const char* section;
        // The value up to the NUL. In section C nothing is left of it, so there is no text, yet
        // the problem is the NUL and not a missing first line. The NUL in section E does not touch
        // D.
        std::optional<std::string> text;
        P problem;
        const char* key;
    } cases[] = {{"A", " UPDATE T SET A = 1 ", P::kNulByte, "SQL001"},
                 {"B", " UPDATE T", P::kNulByte, "NOTE"},
                 {"C", std::nullopt, P::kNulByte, "SQL001"},
                 {"D", " UPDATE T", P::kNone, ""}};
    for (const auto& c : cases) {
        const statement::StatementRead read = statement::ReadStatement(c.section, "NUL");
        EXPECT_EQ(read.text, c.text) << c.section;
        EXPECT_EQ(read.problem, c.problem) << c.section;
        EXPECT_EQ(read.key, c.key) << c.section;
    }
}

// Lines around the sizes at which the Windows reader grows its buffer.
TEST_F(StatementFile, LongLinesComeOutWhole) {
    for (const std::size_t length : {79, 80, 81, 100, 240, 241, 5000, 100000}) {
        const std::string dbSys = "LEN" + std::to_string(length);
        const std::string value(length, 'v');
        dir_.Write("ZANDOREX." + dbSys + ".INI", "[S]\nSQL001=" + value + "\nSQL002=x\n");
        // The short second line shows that reading goes on in the right place after the long one.
        EXPECT_EQ(statement::ReadStatement("S", dbSys).text, " " + value + " x") << length;
    }
}

// Each cause told apart, with the path tried, as the operator's line names them.
TEST_F(StatementFile, NoStatementAndWhy) {
    using P = statement::StatementProblem;
    // Section C has no SQL001 and D an empty one. Both count as having no first line, although an
    // SQL002 follows that would otherwise be a later line.
    dir_.Write("ZANDOREX.PG.INI", "[A]\nSQL001=x\n[C]\nSQL002=x\n[D]\nSQL001=\nSQL002=x\n");
    std::filesystem::create_directories(dir_.path() + "/ZANDOREX.DIR.INI");
    const struct {
        const char* dbSys;
        const char* section;
        P problem;
        // The errno value when the file can't be read, 0 when it was read and the fault lies in
        // its content. The section " c " finds [C], blanks and case aside, but the file name's
        // case counts: pg does not find the file for PG.
        int fileError;
    } cases[] = {{"PG", "B", P::kNoSection, 0},   {"PG", " c ", P::kNoFirstLine, 0},
                 {"PG", "D", P::kNoFirstLine, 0}, {"MY", "A", P::kNoFile, ENOENT},
                 {"pg", "A", P::kNoFile, ENOENT}, {"DIR", "A", P::kNoFile, EISDIR}};
    for (const auto& c : cases) {
        const statement::StatementRead read = statement::ReadStatement(c.section, c.dbSys);
        EXPECT_EQ(read.text, std::nullopt) << c.dbSys << " " << c.section;
        EXPECT_EQ(read.problem, c.problem) << c.dbSys << " " << c.section;
        EXPECT_EQ(read.fileError, c.fileError) << c.dbSys << " " << c.section;
        EXPECT_EQ(read.path, std::string("./ZANDOREX.") + c.dbSys + ".INI");
    }
    EXPECT_EQ(statement::ReadStatement("A", "PG").problem, P::kNone);
}

TEST_F(StatementFile, KeysGoOnPastNineHundredNinetyNine) {
    std::string file = "[S]\n";
    for (int n = 1; n <= 1001; ++n) {
        char key[16];
        // %03d sets a least width and cuts nothing off: 7 gives SQL007 and 1000 gives SQL1000.
        std::snprintf(key, sizeof key, "SQL%03d", n);
        file += std::string(key) + "=" + std::to_string(n) + "\n";
    }
    // SQL1002 is missing, so the gap rule holds past three digits as well.
    dir_.Write("ZANDOREX.MANY.INI", file + "SQL1003=never\n");
    const statement::StatementRead read = statement::ReadStatement("S", "MANY");
    EXPECT_EQ(read.problem, statement::StatementProblem::kLaterLine);
    EXPECT_EQ(read.key, "SQL1003");
    const std::string s = read.text.value_or("");
    EXPECT_TRUE(s.starts_with(" 1 2 3 ")) << s.substr(0, 30);
    EXPECT_TRUE(s.ends_with(" 998 999 1000 1001")) << s.substr(s.size() - 30);
}

// Refused even where the file that the name would lead to exists.
TEST_F(StatementFile, DbSysWithASeparatorReadsNothing) {
    const std::string sql = "[SEC]\nSQL001=UPDATE T SET A = 1\n";
    std::filesystem::create_directories(dir_.path() + "/ZANDOREX.a");
    // Three dots are an ordinary name, not a step upwards: the prefix "ZANDOREX." followed by
    // "../x" leads into this directory.
    std::filesystem::create_directories(dir_.path() + "/ZANDOREX...");
    std::filesystem::create_directories(dir_.path() + "/ZANDOREX./etc");
    dir_.Write("ZANDOREX.a/b.INI", sql);
    dir_.Write("ZANDOREX.../x.INI", sql);
    dir_.Write("ZANDOREX...\\x.INI", sql);  // one file name here: '\' is no separator
    dir_.Write("ZANDOREX./etc/x.INI", sql);
    for (const char* dbSys : {"a/b", "../x", "..\\x", "/etc/x"}) {
        const statement::StatementRead read = statement::ReadStatement("SEC", dbSys);
        EXPECT_EQ(read.text, std::nullopt) << dbSys;
        EXPECT_EQ(read.problem, statement::StatementProblem::kDbSysRefused) << dbSys;
        // An empty path: the name is refused before any path is made from it.
        EXPECT_EQ(read.path, "") << dbSys;
    }
}

TEST_F(StatementFile, CrLfFileWithQuotesAndNameCase) {
    // The section looked for comes second, so the SQL001 of the first must be passed over. The
    // carriage returns, the blanks around the equals sign and the double quotes around a whole
    // value are dropped; the single quotes inside a value stay.
    dir_.Write(
        "ZANDOREX.CRLF.INI",
        "[OTHER]\r\nSQL001=DELETE FROM T\r\n"
        "[SetStatus]\r\nSQL001 = UPDATE T SET S = '$parm01'\r\nSQL002=\"WHERE ID = $parm02\"\r\n");
    EXPECT_EQ(statement::ReadStatement("SETSTATUS", "CRLF").text,
              " UPDATE T SET S = '$parm01' WHERE ID = $parm02");
}

TEST_F(StatementFile, EmptyDbSys) {
    // An empty dbSys is not refused. It leaves two dots side by side in the file name.
    dir_.Write("ZANDOREX..INI", "[A]\nSQL001=x\n");
    EXPECT_EQ(statement::ReadStatement("A", "").text, " x");
}

// A line that was a quoted value as a whole lost its quotes, which changes
// the statement: the first such line is named. A UTF-16 file is told apart
// from one without the section.
TEST_F(StatementFile, NamesALineThatLostItsSingleQuotesAndTellsUtf16) {
    dir_.Write("ZANDOREX.Q.INI",
               "[S]\nSQL001=UPDATE orders SET note =\nSQL002='status'\nSQL003=WHERE id = 1\n"
               "SQL004='x'\n[D]\nSQL001=UPDATE t SET s = 'a'\nSQL002=\"'b'\"\n");
    const statement::StatementRead quoted = statement::ReadStatement("S", "Q");
    EXPECT_EQ(quoted.text, " UPDATE orders SET note = status WHERE id = 1 x");
    EXPECT_EQ(quoted.singleQuotedKey, "SQL002");
    const statement::StatementRead kept = statement::ReadStatement("D", "Q");
    EXPECT_EQ(kept.text, " UPDATE t SET s = 'a' 'b'");
    EXPECT_EQ(kept.singleQuotedKey, "");
    EXPECT_FALSE(kept.utf16);

    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[S]\r\nSQL001=x\r\n")) utf16 += {c, '\0'};
    dir_.Write("ZANDOREX.W.INI", utf16);
    const statement::StatementRead wide = statement::ReadStatement("S", "W");
    EXPECT_EQ(wide.problem, statement::StatementProblem::kNoSection);
    EXPECT_TRUE(wide.utf16);
}

}  // namespace
