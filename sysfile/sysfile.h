// The system file: two-line records, from which a run takes its four
// connection values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_string.h"
#include "sysfile/cipher.h"

namespace sysfile {

// The four records a run reads, in the order it looks them up.
enum class RecordId : std::size_t { kDatabase, kLogin, kPass, kDbSystem };

// What each of them may hold and how it is shown: every rule about one of
// the four records stands here and nowhere else.
struct RecordRule {
    RecordId id;
    std::string_view name;  // as the system file writes it
    // The password: its record answers no other lookup, and its value is
    // never shown.
    bool secret = false;
    // A run has nothing to connect to without it.
    bool required = false;
    // Allowed empty, but most likely a slip.
    bool warnedWhenEmpty = false;
    // A longer value is dropped, not cut: a cut data source name could name
    // another data source. 0: no limit.
    std::size_t longestValue = 0;
    // A name that picks a data source or a file: printable ASCII only.
    bool printableName = false;
};

inline constexpr std::array<RecordRule, 4> kRecordRules{{
    {.id = RecordId::kDatabase,
     .name = "DATABASE",
     .required = true,
     .longestValue = 40,
     .printableName = true},
    {.id = RecordId::kLogin, .name = "LOGIN", .warnedWhenEmpty = true},
    {.id = RecordId::kPass, .name = "PASS", .secret = true},
    {.id = RecordId::kDbSystem,
     .name = "DB_SYSTEM",
     .warnedWhenEmpty = true,
     .printableName = true},
}};

// Rule reads a row by its position.
static_assert(
    [] {
        for (std::size_t i = 0; i < kRecordRules.size(); ++i) {
            if (static_cast<std::size_t>(kRecordRules[i].id) != i) return false;
        }
        return true;
    }(),
    "each row of kRecordRules stands at the position of its RecordId");

constexpr const RecordRule& Rule(RecordId id) {
    return kRecordRules[static_cast<std::size_t>(id)];
}

// One record: line A and the line B after it, with the fields a lookup
// reads, all views of the text. Section from line A (between its first two
// ';'); number, key and value from line B (before the first ';', between the
// first two, after the second or the only one, up to the line break; with no
// ';' at all, the whole line, its break included).
struct Record {
    std::size_t lineA = 0;  // its number, from 1
    std::string_view textB;
    std::int32_t number = 0;
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// The records of a system file's text (as platform::ReadTextFile reads it),
// in order: each two lines make one, and an odd last line is none. Lines are
// taken whole, however long: a split line would shift the pairing of every
// later record.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text) {}
    std::optional<Record> Next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// The record that answered one lookup: the number (from 1) of its line A and
// its key as written. Line 0: no record answered.
struct RecordSource {
    std::size_t line = 0;
    std::string key;
    // The value text is hex with lower-case letters, which no seal writes:
    // retyped by hand, it decrypts to other bytes under any key.
    bool lowerCaseHex = false;
};

struct ConnectionValues {
    platform::SecretString database;
    platform::SecretString login;
    platform::SecretString password;
    platform::SecretString dbSys;
    RecordSource databaseSource;
    RecordSource loginSource;
    RecordSource passwordSource;
    RecordSource dbSysSource;

    // The value and the source of one of the four, for a walk over kRecordRules.
    platform::SecretString& Value(RecordId id);
    const platform::SecretString& Value(RecordId id) const;
    RecordSource& Source(RecordId id);
    const RecordSource& Source(RecordId id) const;
};

// A UTF-16 byte order mark (FF FE or FE FF) at the start: the file was saved
// as "Unicode" and none of its records reads as written.
bool StartsWithUtf16Mark(std::string_view fileText);

// The first record of fileText that accepts the lookup of id: the record's
// key is its name, or its section is empty, or its number is 0; but a record
// whose key is the secret record's name answers that lookup only. Nullopt
// when no record does.
std::optional<Record> LookUp(std::string_view fileText, RecordId id);

// One lookup's answer and the records after it that accept it too, which
// it never reaches: a later record an operator edits without effect.
struct Shadowing {
    std::size_t used = 0;               // line A (from 1) of the record that answers; 0: none
    std::vector<std::size_t> shadowed;  // lines A of the later ones, in file order
};

// For each of the four lookups (by RecordId), what LookUp takes and what
// it passes over, the catch-all records included.
std::array<Shadowing, kRecordRules.size()> ShadowedRecords(std::string_view fileText);

// A byte that no value sealed for a run holds: a control character.
bool IsControlCharacter(char c);

// Whether a decrypted value can be what the record holds: no value holds a
// control character, and a printable name is printable ASCII. False says
// that the value was sealed with another key: a wrong key gives bytes above
// 0x7F far more often than control characters. The one rule by which the
// run, the check and --rekey judge a key, for each lookup a record answers.
bool FitsRecord(RecordId id, std::string_view plain);

// The values of the four records in fileText (the system file as
// platform::ReadTextFile reads it), decrypted, each by LookUp. A record that
// no lookup found gets the empty text. Each source says which record answered.
ConnectionValues LookUpConnectionValues(std::string_view fileText, const Cipher& cipher);

}  // namespace sysfile
