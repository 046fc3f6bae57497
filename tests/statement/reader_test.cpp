#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "statement/statement.h"
#include "tests/support/tempdir.h"

namespace {

// Serves keys from a map and records every read, so that the growth loop
// can be checked read by read.
struct RecordingReader {
    std::map<std::string, std::string> values;
    struct Read {
        std::string key;
        std::uint32_t size;
        std::string path;
    };
    std::vector<Read> reads;

    ProfileReader Bind() {
        return [this](const char*, const char* key, const char*, char* buf, std::uint32_t size,
                      const char* path) -> std::uint32_t {
            reads.push_back({key, size, path});
            const auto it = values.find(key);
            const std::string v = it == values.end() ? "" : it->second;
            const std::size_t n = std::min<std::size_t>(v.size(), size - 1);
            std::memcpy(buf, v.data(), n);
            buf[n] = '\0';
            return static_cast<std::uint32_t>(n);
        };
    }
};

std::string ReadAll(RecordingReader& r, int* status = nullptr) {
    std::string statement;
    const int rc = GetIniValues("SEC", "ABC", false, stdout, statement, r.Bind());
    if (status) *status = rc;
    return statement;
}

TEST(GetIniValues, JoinsLinesWithALeadingBlankUpToTheFirstGap) {
    RecordingReader r;
    r.values = {{"SQL001", "UPDATE T SET A = 1"}, {"SQL002", "WHERE B = 2"}, {"SQL004", "never"}};
    int rc = -1;
    EXPECT_EQ(ReadAll(r, &rc), " UPDATE T SET A = 1 WHERE B = 2");
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(r.reads.size(), 3u);
    EXPECT_EQ(r.reads[2].key, "SQL003");
    EXPECT_EQ(r.reads[0].path, "./ZANDOREX.ABC.INI");
}

TEST(GetIniValues, GrowsTheBufferByThreeAndRereads) {
    const struct {
        std::size_t length;
        std::vector<std::uint32_t> sizes;  // sizes of the reads of SQL001
    } cases[] = {
        {79, {81}},
        {80, {81, 241}},
        {100, {81, 241}},
        {240, {81, 241, 721}},
        {241, {81, 241, 721}},
        {5000, {81, 241, 721, 2161, 6481}},
    };
    for (const auto& c : cases) {
        RecordingReader r;
        const std::string value(c.length, 'v');
        r.values = {{"SQL001", value}, {"SQL002", "x"}};
        EXPECT_EQ(ReadAll(r), " " + value + " x") << c.length;
        std::vector<std::uint32_t> sizes;
        for (const auto& read : r.reads)
            if (read.key == "SQL001") sizes.push_back(read.size);
        EXPECT_EQ(sizes, c.sizes) << c.length;
        // The buffer never shrinks: later keys are read with the grown size.
        EXPECT_EQ(r.reads.back().size, c.sizes.back()) << c.length;
    }
}

TEST(GetIniValues, NoStatementGivesThree) {
    RecordingReader none;
    int rc = 0;
    EXPECT_EQ(ReadAll(none, &rc), "");
    EXPECT_EQ(rc, 3);

    RecordingReader gap;
    gap.values = {{"SQL002", "UPDATE T SET A = 1"}};
    EXPECT_EQ(ReadAll(gap, &rc), "");
    EXPECT_EQ(rc, 3);
}

TEST(GetIniValues, KeysGoOnPastNineHundredNinetyNine) {
    RecordingReader r;
    for (int n = 1; n <= 1001; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "SQL%03d", n);
        r.values[key] = std::to_string(n);
    }
    const std::string s = ReadAll(r);
    EXPECT_TRUE(s.ends_with(" 998 999 1000 1001")) << s.substr(s.size() - 30);
    EXPECT_EQ(r.reads.back().key, "SQL1002");
}

TEST(GetIniValues, DbSysWithASeparatorReadsNothing) {
    for (const char* dbSys : {"../x", "a/b", "..\\x", "/etc/x"}) {
        RecordingReader r;
        r.values = {{"SQL001", "UPDATE T SET A = 1"}};
        std::string statement;
        EXPECT_EQ(GetIniValues("SEC", dbSys, false, stdout, statement, r.Bind()), 3) << dbSys;
        EXPECT_TRUE(r.reads.empty()) << dbSys;
    }
}

// The real reader on real files, from the current directory.
class StatementFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(oldCwd_), 0); }

    std::string Read(const char* dbSys, const char* section, bool debug,
                     std::string* trace = nullptr) {
        std::string statement;
        char* buf = nullptr;
        std::size_t len = 0;
        std::FILE* out = open_memstream(&buf, &len);
        status_ = GetIniValues(section, dbSys, debug, out, statement);
        std::fclose(out);
        if (trace) *trace = std::string(buf, len);
        std::free(buf);
        return statement;
    }

    TempDir dir_;
    char oldCwd_[4096];
    int status_ = -1;
};

TEST_F(StatementFile, CrLfFileWithTrace) {
    dir_.Write(
        "ZANDOREX.PG.INI",
        "[OTHER]\r\nSQL001=DELETE FROM T\r\n"
        "[SetStatus]\r\nSQL001 = UPDATE T SET S = '$parm01'\r\nSQL002=\"WHERE ID = $parm02\"\r\n");
    std::string trace;
    EXPECT_EQ(Read("PG", "SETSTATUS", true, &trace),
              " UPDATE T SET S = '$parm01' WHERE ID = $parm02");
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(trace,
              "\nStr GetIniValues\n\nSQL-Statement :\n' UPDATE T SET S = '$parm01' WHERE ID = "
              "$parm02'\n\n");
}

TEST_F(StatementFile, MissingFileOrSectionTracesOnlyTheStart) {
    dir_.Write("ZANDOREX.PG.INI", "[A]\nSQL001=x\n");
    std::string trace;
    for (auto [dbSys, section] :
         {std::pair{"PG", "B"}, std::pair{"MY", "A"}, std::pair{"pg", "A"}}) {
        EXPECT_EQ(Read(dbSys, section, true, &trace), "");
        EXPECT_EQ(status_, 3);
        EXPECT_EQ(trace, "\nStr GetIniValues\n");
    }
}

TEST_F(StatementFile, EmptyDbSys) {
    dir_.Write("ZANDOREX..INI", "[A]\nSQL001=x\n");
    EXPECT_EQ(Read("", "A", false), " x");
}

TEST(AppendSqlLine, AddsABlankAndTheLine) {
    std::string s;
    EXPECT_EQ(AppendSqlLine(s, "a"), 1);
    EXPECT_EQ(AppendSqlLine(s, "bc"), 1);
    EXPECT_EQ(s, " a bc");
}

}  // namespace
