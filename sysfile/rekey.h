// Key rotation: every value of a system file sealed again under a new key,
// every other byte left as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sysfile/cipher.h"

namespace sysfile {

struct Rekeyed {
    std::string bytes;                        // the file with its values sealed anew
    std::size_t resealed = 0;                 // values sealed under the new key
    std::vector<std::size_t> untouchedLines;  // lines (from 1) of values left as they were
    // Lines (from 1) of values that the current key decrypts to what no
    // record holds: the key does not fit, and the bytes must not be used.
    std::vector<std::size_t> unfitLines;
};

// The records are found as the lookup finds them (pairs of text-mode lines
// up to a Ctrl-Z); the whole 16-character blocks of each value, which the
// lookup decrypts, are decrypted with from and encrypted with to, a shorter
// tail after them kept as it is. A value without a whole block, or with one
// that is not all upper-case hex, stays, and its line is listed; empty
// values need nothing.
Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to);

}  // namespace sysfile
