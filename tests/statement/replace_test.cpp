/*
 * Fixes by example how ReplaceParms puts values in place of the "$parmNN" marks in a statement,
 * and where FindPlaceholder finds a mark. ReplaceParms changes the string it is given, so a table
 * case works on a copy and compares the whole text afterwards. FindPlaceholder answers with an
 * offset, or nullopt when there is no mark.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/statement.h"

namespace {

std::string Placeholder(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "$parm%02d", k);
    return text;
}

// Parameters are applied in ascending order to the text as changed so far. With "$parm01 $parm02"
// and the values "$parm02" and "B", the first step gives "$parm02 $parm02" and the second replaces
// only the first mark, which leaves "B $parm02".
TEST(ReplaceParms, Rules) {
    const struct {
        const char* name;
        std::string statement;
        std::vector<std::string> parms;
        std::string expected;
    } cases[] = {
        {"two placeholders",
         "UPDATE T SET A = '$parm01' WHERE B = $parm02",
         {"X", "7"},
         "UPDATE T SET A = 'X' WHERE B = 7"},
        {"first occurrence only", "$parm01 $parm01", {"A"}, "A $parm01"},
        {"later placeholder inside an earlier value",
         "$parm01 $parm02",
         {"$parm02", "B"},
         "B $parm02"},
        {"no parameters", "A = $parm01", {}, "A = $parm01"},
        {"empty parameter", "A = '$parm01'", {""}, "A = ''"},
        {"parameter without placeholder", "A = 1", {"X"}, "A = 1"},
        {"placeholder without parameter", "$parm01 $parm02", {"X"}, "X $parm02"},
        {"one digit is no placeholder", "$parm1", {"X"}, "$parm1"},
        {"extra digit stays", "$parm010", {"X"}, "X0"},
        {"case matters", "$PARM01 $Parm01", {"X"}, "$PARM01 $Parm01"},
        {"raw text, no quoting", "A = '$parm01'", {"x' OR '1'='1"}, "A = 'x' OR '1'='1'"},
        {"order of placeholders in text", "$parm02 $parm01", {"a", "b"}, "b a"},
        {"long parameter", "$parm01", {std::string(100000, 'p')}, std::string(100000, 'p')},
    };
    for (const auto& c : cases) {
        std::string s = c.statement;
        statement::ReplaceParms(s, c.parms);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

TEST(ReplaceParms, NinetyNinePlaceholdersAndNoMore) {
    std::string statement;
    std::vector<std::string> parms;
    for (int k = 1; k <= 101; ++k) {
        // Two digits cannot write 100 or 101, so the last two marks repeat $parm10. Parameter 10
        // goes to the tenth mark, the first of the three, and the repeats must survive.
        statement += Placeholder(k == 100 || k == 101 ? 10 : k) + ";";
        parms.push_back("v" + std::to_string(k));
    }
    statement::ReplaceParms(statement, parms);
    std::string expected;
    for (int k = 1; k <= 99; ++k) expected += "v" + std::to_string(k) + ";";
    // Parameters 100 and 101 have no placeholder: the spare $parm10 stay.
    expected += "$parm10;$parm10;";
    EXPECT_EQ(statement, expected);
}

// Any "$parm" with two digits counts, wherever it stands: the check names
// the first one left without a value.
TEST(FindPlaceholder, TheFirstWithTwoDigits) {
    const struct {
        std::string_view text;
        // Offset of the "$". In the third case "$parm1" at 4 is passed over because a blank
        // follows its one digit, so the answer is 19.
        std::optional<std::size_t> at;
    } cases[] = {
        {"", std::nullopt},
        {"$parm01", 0},
        {"a = $parm1 AND b = $parm02", 19},
        {"$$parm12", 1},
        {"$parm$parm99", 5},
        {"$parm00", 0},
        {"'$parm07'", 1},
        {"$parm0", std::nullopt},
        {"$parm", std::nullopt},
        {"$PARM01 :parm01", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(statement::FindPlaceholder(c.text), c.at) << c.text;
}

}  // namespace
