// The DecryptionKey setting.
#pragma once

#include <string>

// Reads the key from the file named by ZANDOREX_KEY_FILE, or from the
// default key file when that is unset or empty. On failure returns false and
// sets message to one German line (without line break) that names the file
// and never its content.
bool LoadDecryptionKey(std::string& key, std::string& message);
