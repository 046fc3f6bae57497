// The statement reader on the system's own profile call.
#include <direct.h>
#include <gtest/gtest.h>

#include <string>

#include "statement/statement.h"
#include "tests/support/tempdir.h"

namespace {

// A quoted line that exactly fills a read buffer (80, 240 characters) must
// come out whole: the reader only grows a buffer that the value filled.
TEST(WindowsStatement, QuotedLinesThatFillTheBufferStayWhole) {
    TempDir dir;
    const std::string line80(80, 'a'), line240(240, 'b'), line79(79, 'c');
    dir.Write("ZANDOREX.W.INI", "[S]\r\nSQL001=\"" + line80 + "\"\r\nSQL002='" + line240 +
                                    "'\r\nSQL003=\"" + line79 + "\"\r\n");
    char old[1024];
    ASSERT_NE(_getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(_chdir(dir.path().c_str()), 0);
    std::string statement;
    const int status = GetIniValues("S", "W", false, stdout, statement);
    ASSERT_EQ(_chdir(old), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(statement, " " + line80 + " " + line240 + " " + line79);
}

}  // namespace
