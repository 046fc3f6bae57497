// Values of the system file: hex text of Blowfish blocks under one key.
//
// Byte order: each 8-byte block is two 32-bit words, each read LITTLE-endian
// (b0 + b1 << 8 + ...), unlike the published Blowfish vectors, which read
// them big-endian. So the vector key 0000000000000000, cipher
// 4EF997456198DD78 (plain 0) is the value text "4597F94E78DD9861" here.
// Changing this breaks every deployed system file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secret_string.h"
#include "sysfile/blowfish.h"

namespace sysfile {

// The characters of one value block: 8 bytes, two hex digits each.
inline constexpr std::size_t kBlockChars = 16;

// Decodes text into text.size() / 2 bytes, high nibble first. 'A'..'F' are
// 10..15 and every other character ch is ch - '0' (so lower-case letters
// decode to other bytes); nothing is rejected, results are mod 256.
void HexToBytes(std::string_view text, std::uint8_t* out);

// One key schedule, made once and used for every value of a run; wiped when
// the cipher goes.
class Cipher {
public:
    // Only the first 72 bytes of keyText take effect; an empty key counts as
    // one zero byte.
    explicit Cipher(std::string_view keyText);
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // The plain text of a value text, ending at its first zero byte. Only
    // whole blocks of 16 characters count: a shorter rest at the end is
    // dropped, so 1 to 15 characters give the empty text.
    platform::SecretString Decrypt(std::string_view cipherText) const;

    // Every byte of the whole blocks, zero bytes and what follows them
    // included: Encrypt under another key turns it into a text of the same
    // length, and back again.
    platform::SecretString DecryptBlocks(std::string_view cipherText) const;

    // The value text that the system file stores for plain (upper-case hex,
    // zero bytes filling the last block); zandorex-seal writes it.
    std::string Encrypt(std::string_view plain) const;

private:
    BlowfishContext ctx_;
};

}  // namespace sysfile
