// The system-file lookup as first written, to hold the product's lookup
// against: for one name, a scan from the start of the text, one pair of
// lines at a time, every field copied out. Written apart from sysfile.cpp
// (its own line reader and text helpers) so that the two share no fault.
#pragma once

#include <string>
#include <string_view>

#include "sysfile/cipher.h"

// The decrypted value of the first record that a run's lookup of name
// accepts (empty section, key equal to name, or number 0; a PASS record for
// the PASS lookup only), or "".
std::string GetDbValue(std::string_view text, std::string_view name, const sysfile::Cipher& cipher);
