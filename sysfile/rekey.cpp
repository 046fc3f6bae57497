#include "sysfile/rekey.h"

#include <algorithm>
#include <string>

#include "platform/file.h"
#include "platform/secret_string.h"
#include "sysfile/sysfile.h"

namespace sysfile {
namespace {

// The whole 16-character blocks of a value, which the lookup decrypts, and
// the tail after them, which it reads as nothing. 0 when a block is not all
// hex: no seal wrote such a value, and re-sealing would change its bytes.
std::size_t WholeBlocks(std::string_view value) {
    const std::size_t blocks = value.size() - value.size() % kBlockChars;
    const std::size_t hex = std::min(value.find_first_not_of("0123456789ABCDEF"), value.size());
    return hex >= blocks ? blocks : 0;
}

// Judged by the rule of the record's name; any other record by the rule
// that every value shares.
bool Fits(std::string_view key, std::string_view plain) {
    for (const RecordRule& rule : kRecordRules) {
        if (rule.name == key) return FitsRecord(rule.id, plain);
    }
    return std::ranges::none_of(plain, IsControlCharacter);
}

}  // namespace

Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to) {
    Rekeyed out;
    out.bytes.reserve(fileBytes.size());
    // The records as the lookup finds them. Text mode only drops a CR before
    // an LF and ends at a Ctrl-Z, so each line up to there is the same line
    // of the bytes, the same up to its line break; the bytes after the last
    // record are copied as they are.
    const std::string text = platform::TextModeFromBinary(std::string(fileBytes));
    std::size_t pos = 0;  // in fileBytes
    const auto nextLine = [&]() {
        const std::size_t lf = fileBytes.find('\n', pos);
        const std::size_t stop = lf == std::string_view::npos ? fileBytes.size() : lf + 1;
        const std::string_view line = fileBytes.substr(pos, stop - pos);
        pos = stop;
        return line;
    };
    RecordReader reader(text);
    while (const auto record = reader.Next()) {
        out.bytes.append(nextLine());  // line A
        const std::string_view lineB = nextLine();
        if (record->value.empty()) {
            out.bytes.append(lineB);
            continue;
        }
        const std::size_t blocks = WholeBlocks(record->value);
        if (blocks == 0) {
            out.untouchedLines.push_back(record->lineA + 1);
            out.bytes.append(lineB);
            continue;
        }
        const platform::SecretString plain = from.DecryptBlocks(record->value.substr(0, blocks));
        if (!Fits(record->key, plain.View().substr(0, plain.View().find('\0'))))
            out.unfitLines.push_back(record->lineA + 1);
        // The tail stays as it was: the lookup never read it.
        const std::size_t valueAt =
            static_cast<std::size_t>(record->value.data() - record->textB.data());
        out.bytes.append(lineB.substr(0, valueAt));
        out.bytes.append(to.Encrypt(plain.View()));
        out.bytes.append(lineB.substr(valueAt + blocks));
        ++out.resealed;
    }
    out.bytes.append(fileBytes.substr(pos));
    return out;
}

}  // namespace sysfile
