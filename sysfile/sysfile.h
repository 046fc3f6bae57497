// The system file: two-line records, looked up by section, key or number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The record under examination; after a successful lookup, value holds the
// decrypted value.
struct DbRecord {
    std::int32_t number = 0;
    std::string section;
    std::string key;
    std::string value;
};

// Position of the n-th ch in text; fewer than n: the last one found; none: -1.
int FindCharPos(std::string_view text, char ch, int n);

// len > 0: len characters from start; len == 0: the rest of the text;
// len < 0: dst is left as it was.
void CopySubstring(std::string_view text, int start, int len, std::string& dst);

// The system file as the lookups read it (text mode), or nullopt when it
// cannot be read. Read once, it serves every lookup of a run.
std::optional<std::string> ReadSystemFile(const std::string& path);

// Scans fileText from its start and leaves in record the first record
// accepted (its section equals selector, or its key equals name, or its
// number equals number), its value decrypted with key; or an empty record.
void GetDbValue(DbRecord& record, std::string_view selector, std::string_view name,
                std::int32_t number, std::string_view fileText, std::string_view key);

// One name to look up and, afterwards, its decrypted value ("" when no
// record is accepted).
struct DbLookup {
    std::string_view name;
    std::string value;
};

// Several lookups in one pass over fileText: each value is what GetDbValue
// with that name would leave in the record's value. One key schedule serves
// all the values.
void GetDbValues(std::span<DbLookup> lookups, std::string_view selector, std::int32_t number,
                 std::string_view fileText, std::string_view key);

// GetDbValues over the system file at path as ReadSystemFile reads it, read
// piece by piece (pieceSize bytes at a time) so that a large file is never
// held whole. False, every value empty, when the file cannot be read.
bool GetDbValuesFromFile(std::span<DbLookup> lookups, std::string_view selector,
                         std::int32_t number, const std::string& path, std::string_view key,
                         std::size_t pieceSize = 256 * 1024);
