// Parameter substitution and then the marker scan on any statement and any
// parameters, the scan held against a regular expression.
// Input: statement \0 parameter 1 \0 parameter 2 ... (NUL-free, as argv is).
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/fields.h"
#include "statement/lexer.h"
#include "statement/statement.h"

namespace {

// The markers as the documentation states them, found another way.
std::vector<std::size_t> MarkersByRegex(std::string& text, std::size_t parmCount) {
    static const std::regex marker(":parm([0-9]{2})(?![0-9])");
    const std::size_t given = std::min<std::size_t>(parmCount, 99);
    std::vector<std::size_t> bound;
    std::string out;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), marker);
         it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position(0));
        const std::size_t k = std::stoul((*it)[1].str());
        if ((at > 0 && text[at - 1] == ':') || k == 0 || k > given) continue;
        out += text.substr(copied, at - copied) + "?";
        copied = at + 7;
        bound.push_back(k - 1);
    }
    text = out + text.substr(copied);
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::size_t first = rest.find('\0');
    std::string statement(rest.substr(0, first));
    std::vector<std::string> parms;
    std::size_t parmBytes = 0;
    if (first != std::string_view::npos) {
        rest.remove_prefix(first + 1);
        for (;;) {
            const std::size_t nul = rest.find('\0');
            parms.emplace_back(rest.substr(0, nul));
            parmBytes += parms.back().size();
            if (nul == std::string_view::npos) break;
            rest.remove_prefix(nul + 1);
        }
    }

    const std::string before = statement;
    statement::ReplaceParms(statement, parms);
    // Each substitution swaps 7 characters for one parameter, at most once.
    FUZZ_CHECK(statement.size() <= before.size() + parmBytes);
    if (before.find('$') == std::string::npos) FUZZ_CHECK(statement == before);
    if (parms.empty()) FUZZ_CHECK(statement == before);

    // The regular expression knows no quotes or comments: it speaks for
    // texts that are code alone.
    const std::vector<statement::Piece> pieces =
        statement::Lex(statement, statement::Dialect::kStandard);
    const bool allCode =
        pieces.size() <= 1 && (pieces.empty() || pieces[0].kind == statement::PieceKind::kCode);
    std::string expected = statement;
    const std::vector<std::size_t> expectedBound = MarkersByRegex(expected, parms.size());
    const std::string replaced = statement;
    const std::vector<std::size_t> bound =
        statement::BindMarkers(statement, parms, statement::Dialect::kStandard);
    if (allCode) {
        FUZZ_CHECK(bound == expectedBound);
        FUZZ_CHECK(statement == expected);
    } else {
        FUZZ_CHECK(bound.size() <= expectedBound.size());
        FUZZ_CHECK(statement.size() + 6 * bound.size() == replaced.size());
    }
    return 0;
}
