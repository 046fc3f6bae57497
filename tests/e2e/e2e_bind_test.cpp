// Values bound to :parmNN markers, through the built zandorex, as one table
// over SQLite, PostgreSQL and MariaDB: what each database makes of text that
// travels as data.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/driver_run.h"
#include "tests/e2e/e2e_job.h"

namespace {

// Each test sets up its own table and statement file, then for each case restores three rows, runs
// the built program once and compares exit code, output and the rows read back by the separate
// Probe client. The cases of one test share the table, so Reset() has to come before each run or
// an earlier case's change would show in the next. Results that differ by database come from the
// Driver entry. This constant is what Rows() returns right after Reset(), as id|n|t.
const char* const kUnchanged = "1|0|a,2|0|b,3|0|c";

// Parameter k of 99: 1 names row 2, 99 the text, the others no row.
std::vector<std::string> NinetyNineParms() {
    std::vector<std::string> parms = {"SPREAD", "sys.ini", "2"};
    // Gives 102 to 198, which match none of the ids 1 to 3, so only parameter 1 can select a row.
    for (int k = 2; k <= 98; ++k) parms.push_back(std::to_string(100 + k));
    parms.push_back("neunundneunzig");
    return parms;
}

std::string NinetyNineMarkers() {
    std::string list;
    for (int k = 1; k <= 98; ++k) {
        // Two digits with a leading zero: k = 7 gives :parm07, k = 42 gives :parm42. The first
        // digit is made a string because adding a char to the literal would move its pointer.
        list += (k == 1 ? ":parm" : ", :parm") + std::string(1, static_cast<char>('0' + k / 10)) +
                static_cast<char>('0' + k % 10);
    }
    // :parm99 comes first in the text but last among the arguments, so the case passes only if
    // values are bound by marker number, not by position.
    return "UPDATE e2e_bind SET t = :parm99 WHERE id IN (" + list + ")";
}

// Written with the base table name; SetUp() puts in the real one through T().
const std::string kStatements =
    "[TEXT]\nSQL001=UPDATE e2e_bind SET t = :parm01 WHERE id = :parm02\n\n"
    "[NUMBER]\nSQL001=UPDATE e2e_bind SET n = :parm01 WHERE id = :parm02\n\n"
    "[BYID]\nSQL001=UPDATE e2e_bind SET n = 9 WHERE id = :parm01\n\n"
    "[BYTEXT]\nSQL001=UPDATE e2e_bind SET n = 9 WHERE t = :parm01\n\n"
    "[TWICE]\nSQL001=UPDATE e2e_bind SET n = :parm01 WHERE id = :parm01\n\n"
    "[MIXED]\nSQL001=UPDATE e2e_bind SET n = $parm01 + 1\nSQL002=WHERE id = :parm01\n\n"
    "[QUOTED]\nSQL001=UPDATE e2e_bind SET t = ':parm01' WHERE id = 1\n\n"
    "[SPREAD]\nSQL001=" +
    NinetyNineMarkers() + "\n";

struct Driver {
    const char* kind;
    const char* dbSys;
    // Native errors arrive cut to their low 8 bits.
    int refusedNumber;  // an id that is no number
    int noRow;          // an UPDATE that matched nothing
    int unboundMarker;  // a marker left as written
};

// The name in test listings.
void PrintTo(const Driver& d, std::ostream* os) {
    *os << d.kind;
}

// SQLite compares the text with the integer id, finds no match and raises no error, hence 100
// where the others refuse. For MariaDB, 1292 & 0xFF is 12 and 1064 & 0xFF is 40.
const Driver kDrivers[] = {
    {"sqlite", "SQLITE", 100, 100, 1},
    {"postgres", "POSTGRES", 1, 100, 1},
    {"mariadb", "MARIADB", 1292 & 0xFF, 100, 1064 & 0xFF},
};

class BoundRun : public DriverRun<Driver> {
protected:
    void SetUp() override {
        // Must come first: it creates job_ and sets the names that T() replaces.
        SetUpTable("e2e_bind", "n INTEGER, t VARCHAR(100)");
        job_->WriteStatementFile(GetParam().dbSys, T(kStatements));
    }
};

TEST_P(BoundRun, ValuesTravelAsData) {
    const Driver& d = GetParam();
    // Not passed through T(), so the argument and the expected column value stay the same text.
    const std::string hostile = "O'Brien; DROP TABLE e2e_bind; --\"\\";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string rows;
    } cases[] = {
        {"quotes and semicolons stored exactly",
         {"TEXT", "sys.ini", hostile, "1"},
         0,
         "1|0|" + hostile + ",2|0|b,3|0|c"},
        {"a number into an integer column",
         {"NUMBER", "sys.ini", "7", "2"},
         0,
         "1|0|a,2|7|b,3|0|c"},
        {"an id that is no number", {"BYID", "sys.ini", "2 OR 1=1"}, d.refusedNumber, kUnchanged},
        {"a quote that would widen the match",
         {"BYTEXT", "sys.ini", "x' OR '1'='1"},
         d.noRow,
         kUnchanged},
        {"an empty value is the empty text", {"TEXT", "sys.ini", "", "3"}, 0, "1|0|a,2|0|b,3|0|"},
        {"a marker used twice", {"TWICE", "sys.ini", "2"}, 0, "1|0|a,2|2|b,3|0|c"},
        {"$parm01 and :parm01 in one statement", {"MIXED", "sys.ini", "2"}, 0, "1|0|a,2|3|b,3|0|c"},
        // A marker in a literal is text, as the database reads it; the value goes unused.
        {"a marker in quotes", {"QUOTED", "sys.ini", "x"}, 0, "1|0|:parm01,2|0|b,3|0|c"},
        {"a marker without its parameter", {"TEXT", "sys.ini", "x"}, d.unboundMarker, kUnchanged},
        {"99 markers", NinetyNineParms(), 0, "1|0|a,2|0|neunundneunzig,3|0|c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const ProcessResult r = job_->Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        // An UPDATE without a match (100) is a status, not an error: stderr stays empty for it as
        // for 0, and must hold a message for other codes.
        EXPECT_EQ(r.err.empty(), c.exitCode == 0 || c.exitCode == 100) << r.err;
        EXPECT_EQ(Rows(), c.rows);
    }
}

// The trace shows the text as sent, then each bound value in the order of
// its '?'.
TEST_P(BoundRun, TraceListsTheBoundValues) {
    // The /D switch stands before the values in one case and after them in the other; neither time
    // may it be listed or numbered as a parameter.
    const struct {
        std::vector<std::string> args;
        std::string parmLines, read, sent, boundLines, rows;
    } cases[] = {
        {{"TEXT", "sys.ini", "/D", "O'Brien", "1"},
         " Parm = 'O'Brien'\n Parm = '1'\n",
         " UPDATE e2e_bind SET t = :parm01 WHERE id = :parm02",
         " UPDATE e2e_bind SET t = ? WHERE id = ?",
         " Parameter 01 gebunden = 'O'Brien'\n Parameter 02 gebunden = '1'\n",
         "1|0|O'Brien,2|0|b,3|0|c"},
        {{"MIXED", "sys.ini", "2", "/D"},
         " Parm = '2'\n",
         " UPDATE e2e_bind SET n = $parm01 + 1 WHERE id = :parm01",
         " UPDATE e2e_bind SET n = 2 + 1 WHERE id = ?",
         " Parameter 01 gebunden = '2'\n",
         "1|0|a,2|3|b,3|0|c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Reset();
        const ProcessResult r = job_->Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // T() covers only the statement texts, the part that names the table. In MIXED the $parm01
        // value is already in the sent text, so just one bound value follows.
        EXPECT_EQ(r.out, c.parmLines + DbInfoBlock(conn_) + "\nStr GetIniValues\n" +
                             T("\nSQL-Statement :\n'" + c.read + "'\n\n" +
                               "\nSQL-Statement modifiziert:\n'" + c.sent + "'\n\n") +
                             c.boundLines + "\n SQL-Fehler : 0\n");
        EXPECT_EQ(Rows(), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, BoundRun, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
