/*
 * Checks how :parmNN markers in a statement are turned into question marks, and which parameters
 * are bound to them. BindMarkers rewrites the text in place and returns one parameter index for
 * each question mark it puts in, so the tests compare both the text and the list. One test runs
 * ReplaceParms first, since the text it inserts can hold markers of its own.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "statement/statement.h"

namespace {

// Only the number of values matters in the table: with three of them :parm04 has no value and
// stays in the text.
const std::vector<std::string> kThree = {"a", "b", "c"};

TEST(BindMarkers, Rules) {
    const struct {
        const char* name;
        std::string statement;
        std::vector<std::string> parms;
        std::string expected;
        // Indexes into parms, counted from 0 and in text order, with repeats: ":parm02 :parm01
        // :parm02" gives {1, 0, 1}. A question mark that was there before adds none.
        std::vector<std::size_t> bound;
    } cases[] = {
        {"two markers",
         "UPDATE T SET A = :parm01 WHERE B = :parm02",
         kThree,
         "UPDATE T SET A = ? WHERE B = ?",
         {0, 1}},
        {"every occurrence, in text order", ":parm02 :parm01 :parm02", kThree, "? ? ?", {1, 0, 1}},
        {"inside quotes and comments text",
         "A = ':parm01' /* :parm02 */ -- :parm03",
         kThree,
         "A = ':parm01' /* :parm02 */ -- :parm03",
         {}},
        {"side by side", ":parm01:parm03", kThree, "??", {0, 2}},
        {"at both ends, no blanks", ":parm01=:parm02", kThree, "?=?", {0, 1}},
        {"a letter after it ends the marker", ":parm01x", kThree, "?x", {0}},
        {"a cast stays",
         "A = B:::parm01 OR C = D::parm01",
         kThree,
         "A = B:::parm01 OR C = D::parm01",
         {}},
        {"no parameter given", "A = :parm04 AND B = :parm01", kThree, "A = :parm04 AND B = ?", {0}},
        {"no parameters at all", "A = :parm01", {}, "A = :parm01", {}},
        {"a third digit is no marker",
         ":parm011 :parm1 :parm00",
         kThree,
         ":parm011 :parm1 :parm00",
         {}},
        {"case matters", ":PARM01 :Parm01 $parm01", kThree, ":PARM01 :Parm01 $parm01", {}},
        {"cut at the end", "A = :parm0", kThree, "A = :parm0", {}},
        {"empty value is still bound", "A = :parm01", {""}, "A = ?", {0}},
        {"a question mark already there stays",
         "A = '?' AND B = :parm01",
         kThree,
         "A = '?' AND B = ?",
         {0}},
    };
    for (const auto& c : cases) {
        // A copy, because the row is const and the call changes its argument.
        std::string s = c.statement;
        EXPECT_EQ(statement::BindMarkers(s, c.parms, statement::Dialect::kStandard), c.bound)
            << c.name;
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

// A $parm value is SQL text: a marker it puts into the text is bound too.
TEST(BindMarkers, AfterTheSubstitution) {
    std::string s = "A = $parm01 AND B = :parm02";
    // Putting parms[0] in place of $parm01 gives "A = :parm02 AND B = :parm02". Both markers then
    // take parms[1], whose value ":parm01" is only bound and not searched for markers.
    const std::vector<std::string> parms = {":parm02", ":parm01"};
    statement::ReplaceParms(s, parms);
    EXPECT_EQ(statement::BindMarkers(s, parms, statement::Dialect::kStandard),
              (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(s, "A = ? AND B = ?");
}

TEST(BindMarkers, NinetyNineAndNoMore) {
    std::string s;
    std::string expected;
    std::vector<std::string> parms;
    std::vector<std::size_t> bound;
    for (int k = 1; k <= 99; ++k) {
        // Writes two digits for each number, so 7 becomes :parm07. The comma keeps the next marker
        // apart.
        s += ":parm" + std::string(1, static_cast<char>('0' + k / 10)) +
             static_cast<char>('0' + k % 10) + ",";
        expected += "?,";
        parms.push_back("v");
        bound.push_back(static_cast<std::size_t>(k - 1));
    }
    parms.push_back("100th");  // has no marker: ":parm10" and a third digit is none
    s += ":parm100";
    expected += ":parm100";
    EXPECT_EQ(statement::BindMarkers(s, parms, statement::Dialect::kStandard), bound);
    EXPECT_EQ(s, expected);
}

}  // namespace
