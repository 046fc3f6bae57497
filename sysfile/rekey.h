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
    std::size_t controlCharacters = 0;        // resealed values whose plain text holds one
};

// The records are found as the lookup finds them (pairs of text-mode lines
// up to a Ctrl-Z); each value that is whole blocks of 16 upper-case hex
// characters is decrypted with from and encrypted with to, at its length.
// Any other value stays, and its line is listed; empty values need nothing.
Rekeyed Rekey(std::string_view fileBytes, const Cipher& from, const Cipher& to);

}  // namespace sysfile
