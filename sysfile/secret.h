// Reading secrets (key bytes, plain values) without leaving copies behind.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/secret_string.h"

namespace sysfile {

enum class SecretRead { kOk, kUnreadable, kTooLarge };

// Reads f to its end into out (replacing it); f must be fresh, no I/O done.
// On failure out is left as it was.
SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, platform::SecretString& out);

// Removes one trailing "\r\n" or "\n", the line end an editor or echo adds.
void StripOneLineBreak(platform::SecretString& s);

}  // namespace sysfile
