// Key rotation: the values that zandorex reads sealed again under a new key,
// every other byte of the system file left as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sysfile/cipher.h"

namespace sysfile {

struct Rekeyed {
    std::string bytes;                        // the file with its values sealed anew
    std::size_t records = 0;                  // records the file holds, as the lookup pairs them
    std::size_t resealed = 0;                 // values sealed under the new key
    std::vector<std::size_t> untouchedLines;  // lines (from 1) of values left as they were
    // Lines A (from 1) of the records whose values the current key decrypts
    // to what a lookup answered by the record cannot hold (FitsRecord, as
    // the run judges): the key does not fit, and the bytes must not be used.
    std::vector<std::size_t> unfitLines;
};

// The records that the four lookups of a run take (DATABASE, LOGIN, PASS,
// DB_SYSTEM: the record each one answers with) have the whole 16-character
// blocks of their values, which the lookup decrypts, decrypted with from and
// encrypted with to, a shorter tail after them kept as it is. A value
// without a whole block, or with one that is not all upper-case hex, stays,
// and its line is listed; empty values need nothing. Every other record is
// left byte for byte: another program may read it with a key of its own.
Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to);

}  // namespace sysfile
