// The statement reader on the system's own profile call.
#include <direct.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "statement/statement.h"
#include "tests/support/tempdir.h"

namespace {

class WindowsStatement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(_getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(_chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(_chdir(old_), 0); }

    TempDir dir_;
    char old_[1024];
};

// A quoted line that exactly fills a read buffer (80, 240 characters) must
// come out whole: the reader only grows a buffer that the value filled.
TEST_F(WindowsStatement, QuotedLinesThatFillTheBufferStayWhole) {
    const std::string line80(80, 'a'), line240(240, 'b'), line79(79, 'c');
    dir_.Write("ZANDOREX.W.INI", "[S]\r\nSQL001=\"" + line80 + "\"\r\nSQL002='" + line240 +
                                     "'\r\nSQL003=\"" + line79 + "\"\r\n");
    EXPECT_EQ(statement::ReadStatement("S", "W").text, " " + line80 + " " + line240 + " " + line79);
}

// Lines around the sizes at which the reader grows its buffer (80, 240, 720, ...).
TEST_F(WindowsStatement, LongLinesComeOutWhole) {
    for (const std::size_t length : {79, 80, 81, 100, 240, 241, 720, 5000, 100000}) {
        const std::string dbSys = "LEN" + std::to_string(length);
        const std::string value(length, 'v');
        dir_.Write("ZANDOREX." + dbSys + ".INI", "[S]\r\nSQL001=" + value + "\r\nSQL002=x\r\n");
        EXPECT_EQ(statement::ReadStatement("S", dbSys).text, " " + value + " x") << length;
    }
}

// Each cause told apart, as the operator's line names it.
TEST_F(WindowsStatement, NoStatementAndWhy) {
    using P = statement::StatementProblem;
    dir_.Write("ZANDOREX.N.INI", "[A]\r\nSQL001=x\r\n[C]\r\nSQL002=x\r\n[D]\r\nSQL001=\r\n");
    const struct {
        const char* section;
        const char* dbSys;
        P problem;
    } cases[] = {{"B", "N", P::kNoSection},   {" b ", "N", P::kNoSection},
                 {"C", "N", P::kNoFirstLine}, {"d", "N", P::kNoFirstLine},
                 {"A", "NONE", P::kNoFile},   {"A", "..\\N", P::kDbSysRefused}};
    for (const auto& c : cases) {
        const statement::StatementRead read = statement::ReadStatement(c.section, c.dbSys);
        EXPECT_EQ(read.text, std::nullopt) << c.section << " " << c.dbSys;
        EXPECT_EQ(read.problem, c.problem) << c.section << " " << c.dbSys;
    }
    EXPECT_EQ(statement::ReadStatement("A", "NONE").path, ".\\ZANDOREX.NONE.INI");
    EXPECT_EQ(statement::ReadStatement("A", "N").text, " x");
    EXPECT_EQ(statement::ReadStatement(" a ", "N").problem, P::kNone);
}

std::string Utf16Le(std::string_view text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += {c, '\0'};
    return out;
}

// What the profile call cannot show is read from the file's bytes: a key
// after a gap, a NUL byte; a UTF-16 file as UTF-16, whose NUL bytes are
// half of every character.
TEST_F(WindowsStatement, GapsAndNulBytesAreSeenInTheFilesBytes) {
    using P = statement::StatementProblem;
    using namespace std::string_literals;
    const std::string gap = "[S]\r\nSQL001=UPDATE T SET A = 1\r\nSQL003=WHERE B = 2\r\n";
    const std::string nul = "[S]\r\nSQL001=UPDATE T SET A = 1 \0 WHERE B = 2\r\n"s;
    const std::string plain = "[S]\r\nSQL001=UPDATE T SET A = 1\r\nSQL002=WHERE B = 2\r\n";
    const struct {
        const char* dbSys;
        std::string file;
        P problem;
        const char* key;
    } cases[] = {{"GAP", gap, P::kLaterLine, "SQL003"},
                 {"NUL", nul, P::kNulByte, "SQL001"},
                 {"PLAIN", plain, P::kNone, ""},
                 {"GAP16", Utf16Le(gap), P::kLaterLine, "SQL003"},
                 {"NUL16", Utf16Le(nul), P::kNulByte, "SQL001"},
                 {"PLAIN16", Utf16Le(plain), P::kNone, ""},
                 {"GAP8", "\xEF\xBB\xBF" + gap, P::kLaterLine, "SQL003"}};
    for (const auto& c : cases) {
        dir_.Write(std::string("ZANDOREX.") + c.dbSys + ".INI", c.file);
        const statement::StatementRead read = statement::ReadStatement("S", c.dbSys);
        EXPECT_TRUE(read.text && read.text->starts_with(" UPDATE T SET A = 1")) << c.dbSys;
        EXPECT_EQ(read.problem, c.problem) << c.dbSys;
        EXPECT_EQ(read.key, c.key) << c.dbSys;
    }
}

}  // namespace
