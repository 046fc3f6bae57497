// The system file: two-line records, from which a run takes its four
// connection values.
#pragma once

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

struct ConnectionValues {
    platform::SecretString database;
    platform::SecretString login;
    platform::SecretString password;
    platform::SecretString dbSystem;
};

// The values of the records DATABASE, LOGIN, PASS and DB_SYSTEM in fileText
// (the system file as platform::ReadTextFile reads it), decrypted. Each is
// the value of the first record that accepts its name: the record's key is
// the name, or its section is empty, or its number is 0; but a record whose
// key is PASS answers the PASS lookup only. A name that no record accepts
// gets the empty text.
ConnectionValues LookUpConnectionValues(std::string_view fileText, const Cipher& cipher);

}  // namespace sysfile
