#include "sysfile/rekey.h"

#include <algorithm>
#include <array>
#include <optional>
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

// From offsets into the text-mode text to offsets into the bytes it was
// made of. Text mode only drops a CR before an LF (and ends at a Ctrl-Z), so
// walking both side by side, skipping those CRs, keeps them in step; the
// offsets asked for must not decrease.
class ByteOffsets {
public:
    explicit ByteOffsets(std::string_view bytes) : bytes_(bytes) {}
    std::size_t At(std::size_t textOffset) {
        for (; text_ < textOffset; ++text_) byte_ += DroppedCr() ? 2 : 1;
        return byte_ + (DroppedCr() ? 1 : 0);
    }

private:
    bool DroppedCr() const {
        return byte_ + 1 < bytes_.size() && bytes_[byte_] == '\r' && bytes_[byte_ + 1] == '\n';
    }
    std::string_view bytes_;
    std::size_t text_ = 0;
    std::size_t byte_ = 0;
};

}  // namespace

Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to) {
    Rekeyed out;
    const std::string text = platform::TextModeFromBinary(std::string(fileBytes));
    for (RecordReader reader(text); reader.Next();) ++out.records;

    // The records the lookups answer with, each once, in file order: a
    // catch-all record may answer several.
    std::vector<Record> taken;
    for (const RecordRule& rule : kRecordRules) {
        if (std::optional<Record> record = LookUp(text, rule.id)) taken.push_back(*record);
    }
    std::sort(taken.begin(), taken.end(),
              [](const Record& a, const Record& b) { return a.lineA < b.lineA; });
    taken.erase(std::unique(taken.begin(), taken.end(),
                            [](const Record& a, const Record& b) { return a.lineA == b.lineA; }),
                taken.end());

    out.bytes.reserve(fileBytes.size());
    ByteOffsets offsets(fileBytes);
    std::size_t copied = 0;  // in fileBytes
    for (const Record& record : taken) {
        if (record.value.empty()) continue;
        const std::size_t blocks = WholeBlocks(record.value);
        if (blocks == 0) {
            out.untouchedLines.push_back(record.lineA + 1);
            continue;
        }
        const platform::SecretString plain = from.DecryptBlocks(record.value.substr(0, blocks));
        if (!Fits(record.key, plain.View().substr(0, plain.View().find('\0'))))
            out.unfitLines.push_back(record.lineA + 1);
        // Hex blocks hold no line break: the same characters in the bytes.
        const std::size_t at =
            offsets.At(static_cast<std::size_t>(record.value.data() - text.data()));
        out.bytes.append(fileBytes.substr(copied, at - copied));
        out.bytes.append(to.Encrypt(plain.View()));
        copied = at + blocks;  // the tail stays as it was: the lookup never read it
        ++out.resealed;
    }
    out.bytes.append(fileBytes.substr(copied));
    return out;
}

}  // namespace sysfile
