// Blowfish (Schneier, 1993): 16 rounds, 64-bit blocks as two 32-bit halves.
//
// The routines work on the halves as numbers; how bytes become halves is the
// caller's business. The published test vectors read each half big-endian
// (key 0000000000000000, plain 0000000000000000 gives 4EF997456198DD78, i.e.
// left = 0x4EF99745, right = 0x6198DD78); the system file's values read them
// little-endian (see cipher.h).
#pragma once

#include <cstdint>

namespace sysfile {

// P-array and S-boxes, named as in the published description.
struct BlowfishContext {
    std::uint32_t p[18];
    std::uint32_t s[4][256];
};

// The key schedule. The key bytes are taken cyclically, the first of each
// four as the most significant; only the first 72 bytes reach the P-array.
// A keyLength of 0 or less counts as one zero byte, so key may then be null.
void BlowfishInit(BlowfishContext& ctx, const std::uint8_t* key, std::int32_t keyLength);

void BlowfishEncrypt(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right);
void BlowfishDecrypt(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right);

}  // namespace sysfile
