// bench-replace-scale: one substitution of COUNT parameters of SIZE bytes
// each into a statement that holds $parm01 .. $parmCOUNT in order, the case
// in which every search runs past all the values put in before it. Values
// this large cannot reach the tool through a command line (Linux takes at
// most 128 KiB per argument), so the substitution is driven in-process.
//
// Usage: bench-replace-scale SIZE [COUNT]
// Prints: replace_ms <ms> peak_rss_kib <KiB> result_bytes <n>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "statement/statement.h"

namespace {

std::string Placeholder(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "$parm%02d", k);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench-replace-scale SIZE [COUNT]\n", stderr);
        return 2;
    }
    const auto size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const int count = argc > 2 ? std::atoi(argv[2]) : 99;

    std::vector<std::string> parms;
    std::string statement = " UPDATE orders SET status = '";
    for (int k = 1; k <= count; ++k) {
        parms.emplace_back(size, static_cast<char>('a' + k % 26));
        statement += Placeholder(k);
    }
    statement += "' WHERE id = 815";

    const auto start = std::chrono::steady_clock::now();
    statement::ReplaceParms(statement, parms);
    const auto stop = std::chrono::steady_clock::now();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("replace_ms %.3f peak_rss_kib %ld result_bytes %zu\n",
                std::chrono::duration<double, std::milli>(stop - start).count(), usage.ru_maxrss,
                statement.size());
    return 0;
}
