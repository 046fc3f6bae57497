#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "statement/statement.h"

namespace {

// The substitution as it is defined: for k = 1, 2, ... the first occurrence
// of placeholder k in the text as changed so far, searched from the start.
std::string Reference(std::string text, const std::vector<std::string>& parms) {
    for (std::size_t i = 0; i < parms.size() && i < 99; ++i) {
        const std::string placeholder = Placeholder(static_cast<int>(i + 1));
        const std::size_t at = text.find(placeholder);
        if (at != std::string::npos) text.replace(at, placeholder.size(), parms[i]);
    }
    return text;
}

// Text rich in whole and broken placeholders (every cut of one), so that
// values build new placeholders across their edges and inside themselves.
std::string RandomText(std::mt19937& rng, int tokens, int maxParm) {
    std::uniform_int_distribution<int> pick(0, 5), parm(1, maxParm), cut(1, 6), len(0, 40);
    std::string s;
    for (int t = 0; t < tokens; ++t) {
        const std::string whole = Placeholder(parm(rng));
        switch (pick(rng)) {
            case 0:
            case 1:
                s += whole;
                break;
            case 2:
                s += whole.substr(0, static_cast<std::size_t>(cut(rng)));
                break;
            case 3:
                s += whole.substr(static_cast<std::size_t>(cut(rng)));
                break;
            case 4:
                s += std::string(static_cast<std::size_t>(len(rng)), 'x');
                break;
            default:
                s += " = '";
                break;
        }
    }
    return s;
}

TEST(ReplaceParms, SameAsSearchingFromTheStartEachTime) {
    std::mt19937 rng(20260);
    std::uniform_int_distribution<int> tokens(0, 30), count(0, 14), valueTokens(0, 12);
    for (int round = 0; round < 20000; ++round) {
        const int maxParm = round % 50 == 0 ? 99 : 14;
        const std::string statement = RandomText(rng, tokens(rng), maxParm);
        std::vector<std::string> parms(
            static_cast<std::size_t>(round % 50 == 0 ? 101 : count(rng)));
        for (auto& p : parms) p = RandomText(rng, valueTokens(rng), maxParm);
        std::string got = statement;
        ReplaceParms(got, parms);
        ASSERT_EQ(got, Reference(statement, parms)) << "round " << round << ": " << statement;
    }
}

}  // namespace
