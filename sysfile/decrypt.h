// Values of the system file: hex text of Blowfish blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sysfile/blowfish.h"

// Decodes the first n characters of text into n / 2 bytes, high nibble first.
// 'A'..'F' are 10..15 and every other character ch is ch - '0' (so lower-case
// letters decode to other bytes); nothing is rejected, results are mod 256.
void HexToBytes(const char* text, int n, std::uint8_t* out);

// Decrypts cipherText into out (plain text, ending at its first zero byte).
// Only whole blocks of 16 characters count: a shorter rest at the end is
// dropped, so 1 to 15 characters give the empty text. Uses at most the first
// 72 bytes of keyText. Always returns 1.
int DecryptValue(std::string_view cipherText, std::string& out, std::string_view keyText);

// The same on the caller's context, which holds only zeros afterwards.
int DecryptValue(BlowfishContext& ctx, std::string_view cipherText, std::string& out,
                 std::string_view keyText);

// The two halves of DecryptValue, for a caller with several values under one
// key: the key schedule, then the decryption of one value with it (the
// context is left as it was; the caller wipes it when done).
void KeySchedule(BlowfishContext& ctx, std::string_view keyText);
void DecryptWithSchedule(const BlowfishContext& ctx, std::string_view cipherText, std::string& out);

// The value text that the system file stores for plain (upper-case hex,
// zero bytes filling the last block). Used by zandorex-seal only.
std::string EncryptValue(std::string_view plain, std::string_view keyText);
