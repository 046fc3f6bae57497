#include "sysfile/rekey.h"

#include <algorithm>

#include "platform/secret_string.h"
#include "sysfile/sysfile.h"

namespace sysfile {
namespace {

constexpr std::size_t kBlockChars = 16;

bool IsWholeBlocks(std::string_view value) {
    return !value.empty() && value.size() % kBlockChars == 0 &&
           value.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

bool HoldsControlCharacter(std::string_view plain) {
    return std::any_of(plain.begin(), plain.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to) {
    Rekeyed out;
    out.bytes.reserve(fileBytes.size());
    // Text mode ends the file at a Ctrl-Z; what follows is copied as it is.
    const std::size_t end = std::min(fileBytes.find('\x1a'), fileBytes.size());
    const std::string_view text = fileBytes.substr(0, end);

    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    auto nextLine = [&]() -> std::string_view {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t stop = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(pos, stop - pos);
        pos = stop;
        ++lineNumber;
        return line;
    };
    while (pos < text.size()) {
        out.bytes.append(nextLine());   // line A
        if (pos >= text.size()) break;  // an odd last line is no record
        const std::string_view lineB = nextLine();
        // The value as the lookup takes it: after the second ';' (or the only
        // one) up to the line break, a CR before the LF being part of that.
        const int pB1 = FindCharPos(lineB, ';', 1);
        const int pB2 = FindCharPos(lineB, ';', 2);
        std::size_t breakAt = lineB.size();
        if (lineB.ends_with("\r\n")) {
            breakAt -= 2;
        } else if (lineB.ends_with('\n')) {
            breakAt -= 1;
        }
        // No ';' at all: the lookup takes the whole line, line break
        // included, which is never whole blocks.
        const std::size_t valueAt = pB1 == -1 ? 0 : static_cast<std::size_t>(pB2) + 1;
        const std::size_t valueEnd = pB1 == -1 ? lineB.size() : std::max(breakAt, valueAt);
        const std::string_view value = lineB.substr(valueAt, valueEnd - valueAt);

        if (value.empty()) {
            out.bytes.append(lineB);
            continue;
        }
        if (!IsWholeBlocks(value)) {
            out.untouchedLines.push_back(lineNumber);
            out.bytes.append(lineB);
            continue;
        }
        const platform::SecretString plain = from.DecryptBlocks(value);
        if (HoldsControlCharacter(plain.View().substr(0, plain.View().find('\0'))))
            ++out.controlCharacters;
        out.bytes.append(lineB.substr(0, valueAt));
        out.bytes.append(to.Encrypt(plain.View()));
        out.bytes.append(lineB.substr(valueEnd));
        ++out.resealed;
    }
    out.bytes.append(fileBytes.substr(end));
    return out;
}

}  // namespace sysfile
