#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "statement/statement.h"

namespace {

std::string Placeholder(int k) {
    return "$parm" + std::string(1, static_cast<char>('0' + k / 10)) +
           static_cast<char>('0' + k % 10);
}

// The substitution as it is defined, by a regular expression: for k = 1 ..
// 99, the first match of "$parm" and the two digits of k in the text as
// changed so far gives way to parameter k, taken literally.
std::string Reference(std::string text, const std::vector<std::string>& parms) {
    static const std::vector<std::regex> placeholders = [] {
        std::vector<std::regex> all;
        for (int k = 1; k <= 99; ++k) all.emplace_back("\\" + Placeholder(k));
        return all;
    }();
    for (std::size_t k = 1; k <= parms.size() && k <= 99; ++k) {
        std::string literal;  // "$" is the format's escape
        for (char c : parms[k - 1]) literal.append(c == '$' ? "$$" : std::string(1, c));
        text = std::regex_replace(text, placeholders[k - 1], literal,
                                  std::regex_constants::format_first_only);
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

TEST(ReplaceParms, SameAsARegularExpression) {
    std::mt19937 rng(20260);
    std::uniform_int_distribution<int> tokens(0, 30), count(0, 14), valueTokens(0, 12);
    for (int round = 0; round < 20000; ++round) {
        const int maxParm = round % 50 == 0 ? 99 : 14;
        const std::string statement = RandomText(rng, tokens(rng), maxParm);
        std::vector<std::string> parms(
            static_cast<std::size_t>(round % 50 == 0 ? 101 : count(rng)));
        for (auto& p : parms) p = RandomText(rng, valueTokens(rng), maxParm);
        std::string got = statement;
        statement::ReplaceParms(got, parms);
        ASSERT_EQ(got, Reference(statement, parms)) << "round " << round << ": " << statement;
    }
}

}  // namespace
