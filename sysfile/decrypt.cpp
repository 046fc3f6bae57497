/*
 * Decrypts and encrypts hex value texts with free functions that take the key itself or a schedule
 * prepared beforehand. A single value goes through DecryptValue, which builds the schedule,
 * decrypts and wipes the context. For several values under one key, KeySchedule must run first and
 * DecryptWithSchedule then once per value. The key is not checked: a wrong one gives other bytes,
 * not an error.
 */
#include "sysfile/decrypt.h"

#include <algorithm>

#include "platform/system.h"

// Byte order of the value text: each 8-byte block is two 32-bit words, each
// read LITTLE-endian (b0 + b1 << 8 + ...), unlike the published Blowfish
// vectors, which read them big-endian. So the vector key 0000000000000000,
// cipher 4EF997456198DD78 (plain 0) is the value text "4597F94E78DD9861"
// here. Changing this breaks every deployed system file.

namespace {

constexpr std::size_t kBlockChars = 16;
constexpr std::size_t kBlockBytes = 8;

// Only 18 key words of 4 bytes reach the P-array; a longer key changes
// nothing, and the cap keeps the signed count in range.
constexpr std::size_t kMaxKeyBytes = 72;

std::uint32_t LoadLittleEndian(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Undoes LoadLittleEndian: 0x44434241 is stored as 41 42 43 44, the text ABCD.
void StoreLittleEndian(std::uint32_t w, std::uint8_t* b) {
    b[0] = static_cast<std::uint8_t>(w);
    b[1] = static_cast<std::uint8_t>(w >> 8);
    b[2] = static_cast<std::uint8_t>(w >> 16);
    b[3] = static_cast<std::uint8_t>(w >> 24);
}

// 'A' is 65, so it gives 65 - 55 = 10, and '0' is 48. Other characters can fall below 0 or above
// 15, as a space gives 32 - 48 = -16; the cast to a byte in HexToBytes then wraps the sum.
int HexDigit(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'F' ? c - 55 : c - 48;
}

// Decryption and encryption both set up their key here, so the cap cuts a long key at the same
// byte for both.
void InitWithKey(BlowfishContext& ctx, std::string_view keyText) {
    const std::size_t n = std::min(keyText.size(), kMaxKeyBytes);
    BlowfishInit(ctx, reinterpret_cast<const std::uint8_t*>(keyText.data()),
                 static_cast<std::int32_t>(n));
}

}  // namespace

void HexToBytes(const char* text, int n, std::uint8_t* out) {
    for (int i = 0; i < n / 2; ++i) {
        out[i] = static_cast<std::uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    }
}

void KeySchedule(BlowfishContext& ctx, std::string_view keyText) {
    InitWithKey(ctx, keyText);
}

void DecryptWithSchedule(const BlowfishContext& ctx, std::string_view cipherText,
                         std::string& out) {
    const std::size_t blocks = cipherText.size() / kBlockChars;
    std::string plain(blocks * kBlockBytes, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(plain.data());
    for (std::size_t k = 0; k < blocks; ++k) {
        std::uint8_t* b = bytes + k * kBlockBytes;
        HexToBytes(cipherText.data() + k * kBlockChars, static_cast<int>(kBlockChars), b);
        std::uint32_t L = LoadLittleEndian(b);
        std::uint32_t R = LoadLittleEndian(b + 4);
        BlowfishDecrypt(ctx, L, R);
        StoreLittleEndian(L, b);
        StoreLittleEndian(R, b + 4);
        platform::SecureWipe(&L, sizeof L);
        platform::SecureWipe(&R, sizeof R);
    }
    // The old value of out is wiped first: a shorter new value would leave the end of it in the
    // buffer, and a longer one could free the buffer with the value still in it.
    platform::SecureWipe(out);
    out.assign(plain.begin(), std::find(plain.begin(), plain.end(), '\0'));
    platform::SecureWipe(plain);
}

int DecryptValue(BlowfishContext& ctx, std::string_view cipherText, std::string& out,
                 std::string_view keyText) {
    KeySchedule(ctx, keyText);
    DecryptWithSchedule(ctx, cipherText, out);
    // After this the context decrypts nothing more until KeySchedule has run on it again.
    platform::SecureWipe(&ctx, sizeof ctx);
    return 1;
}

int DecryptValue(std::string_view cipherText, std::string& out, std::string_view keyText) {
    // Left uninitialised here; the overload fills it before use and wipes it before returning.
    BlowfishContext ctx;
    return DecryptValue(ctx, cipherText, out, keyText);
}

std::string EncryptValue(std::string_view plain, std::string_view keyText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    BlowfishContext ctx;
    InitWithKey(ctx, keyText);
    // Rounding up takes 9 bytes to (9 + 7) / 8 = 2 blocks, which leaves 7 zero bytes at the end of
    // padded.
    const std::size_t blocks = (plain.size() + kBlockBytes - 1) / kBlockBytes;
    std::string padded(blocks * kBlockBytes, '\0');
    std::copy(plain.begin(), plain.end(), padded.begin());
    auto* bytes = reinterpret_cast<std::uint8_t*>(padded.data());
    std::string text;
    text.reserve(blocks * kBlockChars);
    for (std::size_t k = 0; k < blocks; ++k) {
        std::uint8_t* b = bytes + k * kBlockBytes;
        std::uint32_t L = LoadLittleEndian(b);
        std::uint32_t R = LoadLittleEndian(b + 4);
        BlowfishEncrypt(ctx, L, R);
        StoreLittleEndian(L, b);
        StoreLittleEndian(R, b + 4);
        for (std::size_t i = 0; i < kBlockBytes; ++i) {
            text.push_back(kHex[b[i] >> 4]);
            text.push_back(kHex[b[i] & 0x0F]);
        }
    }
    platform::SecureWipe(padded);
    platform::SecureWipe(&ctx, sizeof ctx);
    return text;
}
