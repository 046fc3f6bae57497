// Reading secrets (key bytes, plain values) without leaving copies behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class SecretRead { kOk, kUnreadable, kTooLarge };

// Reads f to its end into out (replacing it); f must be fresh, no I/O done. Every buffer that held
// the bytes is wiped, the ones given up while growing included; on failure out is left as it was.
SecretRead ReadSecret(std::FILE* f, std::size_t maxBytes, std::string& out);

// Removes one trailing "\r\n" or "\n", the line end an editor or echo adds.
void StripOneLineBreak(std::string& s);
