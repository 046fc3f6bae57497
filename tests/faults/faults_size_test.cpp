// Very large inputs run through, and the memory they cost grows in step with
// their size: ten times the input may cost at most about twenty times the
// memory above a minimal run (generous; what is measured is the peak
// resident set of the child, never time).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "statement/statement.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/sqlite_job.h"

namespace {

constexpr long kMiB = 1024;  // in the kB units of ru_maxrss

// growth of the big input (10x the small one) against the small one's, both
// above the baseline; the small growth counts as at least 1 MiB, since
// smaller figures are mostly allocator noise.
void ExpectLinear(const char* what, long baseKb, long smallKb, long bigKb) {
    const long smallGrowth = std::max(smallKb - baseKb, kMiB);
    const long bigGrowth = bigKb - baseKb;
    EXPECT_LE(bigGrowth, 20 * smallGrowth) << what << ": baseline " << baseKb << " kB, small "
                                           << smallKb << " kB, big " << bigKb << " kB";
}

long Baseline(SqliteJob& j) {
    const Outcome r = RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "1"}, j.job.options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.peakRssKb;
}

// One statement line of about `bytes` characters: its length lands in the row.
std::string LongLineFile(std::size_t bytes) {
    return "[BIG]\nSQL001=UPDATE auftrag SET name = length('" + std::string(bytes, 'x') +
           "') WHERE id = 1\n";
}

// The statement at the end of `bytes` of other sections.
std::string ManySectionsFile(std::size_t bytes) {
    std::string file;
    file.reserve(bytes + 200);
    for (int i = 0; file.size() < bytes; ++i) {
        file += "[FUELL" + std::to_string(i) +
                "]\nSQL001=UPDATE auftrag SET status = " + std::to_string(i) +
                "\nSQL002=WHERE id = 2\n";
    }
    return file + "[BIG]\nSQL001=UPDATE auftrag SET name = 'ende' WHERE id = 1\n";
}

TEST(LargeInputs, StatementFileOf50MB) {
    constexpr std::size_t kSmall = 5'000'000, kBig = 50'000'000;
    struct Layout {
        const char* name;
        std::string (*file)(std::size_t);
        std::string (*row)(std::size_t);
    };
    const Layout layouts[] = {
        {"one long line", LongLineFile,
         [](std::size_t n) { return "1|1|" + std::to_string(n) + ",2|0|b"; }},
        {"many sections", ManySectionsFile,
         [](std::size_t) { return std::string("1|1|ende,2|0|b"); }},
    };
    for (const Layout& layout : layouts) {
        SqliteJob j;
        const long base = Baseline(j);
        long peak[2] = {};
        int i = 0;
        for (const std::size_t size : {kSmall, kBig}) {
            j.job.WriteStatementFile("SQLITE", kFaultStatements + layout.file(size));
            const Outcome r =
                RunWithStreams(ZandorexPath(), {"BIG", "sys.ini", "1"}, j.job.options);
            EXPECT_EQ(r.exitCode, 0) << layout.name << " " << size << "\n" << r.err;
            EXPECT_EQ(j.Rows(), layout.row(size)) << layout.name << " " << size;
            peak[i++] = r.peakRssKb;
        }
        ExpectLinear(layout.name, base, peak[0], peak[1]);
    }
}

// Lines 2 .. n-1 each add " Lnnnn" to a string literal opened in line 1.
std::string ManyLinesFile(int lines) {
    std::string file = "[LINES]\nSQL001=UPDATE auftrag SET name = 'x\n";
    for (int n = 2; n < lines; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "SQL%03d=L%04d\n", n, n);
        file += line;
    }
    return file + "SQL" + std::to_string(lines) + "=' WHERE id = 1\n";
}

TEST(LargeInputs, SectionOf5000Lines) {
    SqliteJob j;
    const long base = Baseline(j);
    long peak[2] = {};
    int i = 0;
    for (const int lines : {500, 5000}) {
        j.job.WriteStatementFile("SQLITE", kFaultStatements + ManyLinesFile(lines));
        const Outcome r = RunWithStreams(ZandorexPath(), {"LINES", "sys.ini", "1"}, j.job.options);
        EXPECT_EQ(r.exitCode, 0) << lines << "\n" << r.err;
        // "x", then " Lnnnn" per middle line, then the blank before the closing line.
        char last[16];
        std::snprintf(last, sizeof last, "L%04d ", lines - 1);
        EXPECT_EQ(j.Query("SELECT length(name), substr(name, -6) FROM auftrag WHERE id = 1"),
                  std::to_string(1 + 6 * (lines - 2) + 1) + "|" + last)
            << lines;
        peak[i++] = r.peakRssKb;
    }
    ExpectLinear("section lines", base, peak[0], peak[1]);
}

TEST(LargeInputs, TenThousandParameters) {
    SqliteJob j;
    j.job.WriteStatementFile("SQLITE", std::string(kFaultStatements) +
                                           "[PARMS]\nSQL001=UPDATE auftrag SET name = "
                                           "'$parm01-$parm99' WHERE id = 1\n");
    const long base = Baseline(j);
    long peak[2] = {};
    int i = 0;
    for (const int count : {1000, 10000}) {
        std::vector<std::string> args = {"PARMS", "sys.ini"};
        for (int k = 1; k <= count; ++k) args.push_back(std::to_string(k) + std::string(90, 'p'));
        const Outcome r = RunWithStreams(ZandorexPath(), args, j.job.options);
        EXPECT_EQ(r.exitCode, 0) << count << "\n" << r.err;
        EXPECT_EQ(j.Query("SELECT name FROM auftrag WHERE id = 1"),
                  "1" + std::string(90, 'p') + "-99" + std::string(90, 'p'))
            << count;
        peak[i++] = r.peakRssKb;
    }
    ExpectLinear("parameters", base, peak[0], peak[1]);
}

// The kernel passes no single argument longer than 128 KiB - 1 (MAX_ARG_STRLEN),
// so that is the largest parameter a caller can hand over; it arrives whole.
TEST(LargeInputs, LargestParameterTheKernelPasses) {
    SqliteJob j;
    j.job.WriteStatementFile("SQLITE",
                             std::string(kFaultStatements) +
                                 "[ONE]\nSQL001=UPDATE auftrag SET name = length('$parm01')\n"
                                 "SQL002=WHERE id = 1\n");
    const std::size_t size = 128 * 1024 - 1;
    const Outcome r =
        RunWithStreams(ZandorexPath(), {"ONE", "sys.ini", std::string(size, 'q')}, j.job.options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(j.Rows(), "1|0|" + std::to_string(size) + ",2|0|b");
}

// A parameter of 10 MB cannot pass through exec (above); the substitution
// itself is measured in a child of this test instead.
TEST(LargeInputs, TenMegabyteParameterInTheSubstitution) {
    const auto substitute = [](std::size_t size) {
        return [size] {
            std::string statement = " UPDATE t SET a = '$parm01' WHERE b = '$parm02'";
            const std::vector<std::string> parms = {std::string(size, 'p'), "zwei"};
            const std::size_t before = statement.size();
            statement::ReplaceParms(statement, parms);
            if (statement.size() != before - 2 * 7 + size + 4) _exit(3);
        };
    };
    const long base = ForkedPeakRssKb([] {});
    const long small = ForkedPeakRssKb(substitute(1'000'000));
    const long big = ForkedPeakRssKb(substitute(10'000'000));
    ExpectLinear("10 MB parameter", base, small, big);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZANDOREX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANDOREX_ASAN 1
#endif
#endif

// Memory that runs out says so in one line, with the status of the step it
// ran out in: here the statement's reading, before anything was sent.
TEST(LargeInputs, OutOfMemorySaysSoAndSendsNothing) {
#ifdef ZANDOREX_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    SqliteJob j;
    j.job.WriteStatementFile("SQLITE", kFaultStatements + LongLineFile(200'000'000));
    std::vector<std::string> args = {"--as=" + std::to_string(500L * 1024 * 1024), ZandorexPath(),
                                     "BIG", "sys.ini", "1"};
    const Outcome r = RunWithStreams("/usr/bin/prlimit", args, j.job.options);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("Zu wenig Speicher: nichts gesendet"), std::string::npos) << r.err;
    EXPECT_EQ(j.Rows(), "1|0|a,2|0|b");
#endif
}

}  // namespace
