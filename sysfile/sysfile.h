// The system file: two-line records, from which a run takes its four
// connection values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_string.h"
#include "sysfile/cipher.h"

namespace sysfile {

// Position of the n-th ch in text; fewer than n: the last one found; none: -1.
int FindCharPos(std::string_view text, char ch, int n);

// len > 0: len characters from start; len == 0: the rest of the text;
// len < 0: nothing. Held to the text.
std::string_view Substring(std::string_view text, int start, int len);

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
};

// A UTF-16 byte order mark (FF FE or FE FF) at the start: the file was saved
// as "Unicode" and none of its records reads as written.
bool StartsWithUtf16Mark(std::string_view fileText);

// The first record of fileText that accepts name: the record's key is the
// name, or its section is empty, or its number is 0; but a record whose key
// is PASS answers the PASS lookup only. Nullopt when no record does.
std::optional<Record> LookUp(std::string_view fileText, std::string_view name);

// A byte that no value sealed for a run holds: a control character.
bool IsControlCharacter(char c);

// Whether a decrypted value can be what a record of that name holds: no
// value holds a control character, and DATABASE and DB_SYSTEM are names in
// printable ASCII. False says that the value was sealed with another key:
// a wrong key gives bytes above 0x7F far more often than control characters.
bool FitsRecord(std::string_view name, std::string_view plain);

// The values of the records DATABASE, LOGIN, PASS and DB_SYSTEM in fileText
// (the system file as platform::ReadTextFile reads it), decrypted, each by
// LookUp. A name that no record accepts gets the empty text. Each source says
// which record answered.
ConnectionValues LookUpConnectionValues(std::string_view fileText, const Cipher& cipher);

}  // namespace sysfile
