// Parameter substitution on any statement and any parameters.
// Input: statement \0 parameter 1 \0 parameter 2 ... (NUL-free, as argv is).
#include <string>
#include <vector>

#include "fuzz/fields.h"
#include "statement/statement.h"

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
    return 0;
}
