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

    // The records the lookups answer with, each once, in file order, with
    // the lookups each answers: a catch-all record may answer several, and
    // its value is judged by the rule of each, as the run judges it.
    struct Taken {
        Record record;
        std::vector<RecordId> lookups;
    };
    std::vector<Taken> taken;
    for (const RecordRule& rule : kRecordRules) {
        const std::optional<Record> record = LookUp(text, rule.id);
        if (!record) continue;
        const auto same = std::ranges::find_if(
            taken, [&](const Taken& t) { return t.record.lineA == record->lineA; });
        if (same != taken.end())
            same->lookups.push_back(rule.id);
        else
            taken.push_back({*record, {rule.id}});
    }
    std::ranges::sort(taken, {}, [](const Taken& t) { return t.record.lineA; });

    out.bytes.reserve(fileBytes.size());
    ByteOffsets offsets(fileBytes);
    std::size_t copied = 0;  // in fileBytes
    for (const auto& [record, lookups] : taken) {
        if (record.value.empty()) continue;
        const std::size_t blocks = WholeBlocks(record.value);
        if (blocks == 0) {
            out.untouchedLines.push_back(record.lineA + 1);
            continue;
        }
        const platform::SecretString plain = from.DecryptBlocks(record.value.substr(0, blocks));
        const std::string_view read = plain.View().substr(0, plain.View().find('\0'));
        // Named by line A, as the run and the check name the record.
        if (!std::ranges::all_of(lookups, [&](RecordId id) { return FitsRecord(id, read); }))
            out.unfitLines.push_back(record.lineA);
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
