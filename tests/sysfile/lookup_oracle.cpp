/*
 * Cuts the text into pairs of lines and takes the section from the first line, and the number, key
 * and value from the second, at their first two semicolons. The reader's position carries over
 * between calls, so the first line must be read before the second. Only an accepted pair is
 * decrypted.
 */
#include "tests/sysfile/lookup_oracle.h"

#include <cstdint>
#include <optional>

namespace {

// The n-th ch, else the last one found, else -1.
int NthOrLast(std::string_view s, char ch, int n) {
    int last = -1;
    for (std::size_t i = 0; i < s.size() && n > 0; ++i) {
        if (s[i] == ch) {
            last = static_cast<int>(i);
            --n;
        }
    }
    return last;
}

// len > 0: len characters; 0: the rest; < 0: dst unchanged.
void Copy(std::string_view s, int start, int len, std::string& dst) {
    if (len < 0) return;
    std::string out;
    for (int i = start; i < static_cast<int>(s.size()) && (len == 0 || i < start + len); ++i)
        out += s[static_cast<std::size_t>(i)];
    dst = out;
}

std::int32_t AtoiWrapping(const std::string& s) {
    std::size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return 0;
    const bool negative = s[i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    std::uint32_t v = 0;
    // Unsigned arithmetic wraps modulo 2^32, so "4294967296" gives 0 and counts as number 0.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10u + static_cast<std::uint32_t>(s[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

}  // namespace

std::string GetDbValue(std::string_view text, std::string_view name,
                       const sysfile::Cipher& cipher) {
    std::size_t pos = 0;
    const auto line = [&]() -> std::optional<std::string> {
        if (pos == text.size()) return std::nullopt;
        std::string l;
        while (pos < text.size()) {
            l += text[pos];
            if (text[pos++] == '\n') break;
        }
        return l;
    };
    for (;;) {
        const auto a = line();
        const auto b = line();
        // An odd last line has no partner and ends the scan unread.
        if (!b) return "";
        std::string section, numberText, key, value;
        const int pA1 = NthOrLast(*a, ';', 1), pA2 = NthOrLast(*a, ';', 2);
        // With fewer than two ';' the length is -1 and section stays empty. For ";;" it is 0,
        // which copies the rest from the second ';', so section is not empty.
        Copy(*a, pA1 + 1, pA2 - pA1 - 1, section);
        const int pB1 = NthOrLast(*b, ';', 1), pB2 = NthOrLast(*b, ';', 2);
        Copy(*b, 0, pB1, numberText);  // no ';': no number text, so 0
        const std::int32_t number = AtoiWrapping(numberText);
        Copy(*b, pB1 + 1, pB2 - pB1 - 1, key);
        const std::size_t lf = b->find('\n');
        const int e = static_cast<int>(lf == std::string::npos ? b->size() : lf);
        // The LF is left out but a CR stays. In "3;PASS;\n" the length is 7 - 6 - 1 = 0, so value
        // becomes the LF itself.
        Copy(*b, pB2 + 1, pB1 != -1 ? e - pB2 - 1 : 0, value);
        const bool passForAnother = key == "PASS" && name != "PASS";
        if (!passForAnother && (section.empty() || key == name || number == 0))
            return std::string(cipher.Decrypt(value).View());
    }
}
