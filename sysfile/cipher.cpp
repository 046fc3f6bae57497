/*
 * Turns hex value text into plain bytes and back under one key schedule, which the constructor
 * builds and the destructor wipes. Decryption decodes 16 characters at a time into the output
 * buffer, reads the 8 bytes as two words, deciphers them and stores them back in place; encryption
 * takes the same path the other way and ends in hex. Nothing is carried from one block to the
 * next, so a run of whole blocks can be converted on its own.
 */
#include "sysfile/cipher.h"

#include <algorithm>

#include "platform/system.h"

namespace sysfile {
namespace {

constexpr std::size_t kBlockBytes = 8;

// Only 18 key words of 4 bytes reach the P-array; a longer key changes
// nothing, and the cap keeps the signed count in range.
constexpr std::size_t kMaxKeyBytes = 72;

// The value text's byte order (see cipher.h).
std::uint32_t LoadLittleEndian(const std::uint8_t* b) {
    // The casts come before the shifts because a uint8_t promotes to signed int, where b[3] << 24
    // could reach the sign bit. Bytes 45 97 F9 4E give 0x4EF99745.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void StoreLittleEndian(std::uint32_t w, std::uint8_t* b) {
    b[0] = static_cast<std::uint8_t>(w);
    b[1] = static_cast<std::uint8_t>(w >> 8);
    b[2] = static_cast<std::uint8_t>(w >> 16);
    b[3] = static_cast<std::uint8_t>(w >> 24);
}

int HexDigit(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'F' ? c - 55 : c - 48;
}

}  // namespace

void HexToBytes(std::string_view text, std::uint8_t* out) {
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        out[i] = static_cast<std::uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    }
}

Cipher::Cipher(std::string_view keyText) {
    const std::size_t n = std::min(keyText.size(), kMaxKeyBytes);
    BlowfishInit(ctx_, reinterpret_cast<const std::uint8_t*>(keyText.data()),
                 static_cast<std::int32_t>(n));
}

// The schedule decrypts as well as the key itself does, so it must not stay in memory after the
// object.
Cipher::~Cipher() {
    platform::SecureWipe(&ctx_, sizeof ctx_);
}

platform::SecretString Cipher::Decrypt(std::string_view cipherText) const {
    // Without a zero byte find gives npos, and min then keeps the full size.
    platform::SecretString plain = DecryptBlocks(cipherText);
    // The bytes after the end stay in the buffer, which is wiped when given back.
    plain.Resize(std::min(plain.View().find('\0'), plain.Size()));
    return plain;
}

platform::SecretString Cipher::DecryptBlocks(std::string_view cipherText) const {
    // 40 characters make 2 blocks and 16 bytes; the last 8 characters are not read.
    const std::size_t blocks = cipherText.size() / kBlockChars;
    platform::SecretString plain;
    plain.Resize(blocks * kBlockBytes);
    auto* bytes = reinterpret_cast<std::uint8_t*>(plain.Data());
    for (std::size_t k = 0; k < blocks; ++k) {
        std::uint8_t* b = bytes + k * kBlockBytes;
        HexToBytes(cipherText.substr(k * kBlockChars, kBlockChars), b);
        std::uint32_t left = LoadLittleEndian(b);
        std::uint32_t right = LoadLittleEndian(b + 4);
        BlowfishDecrypt(ctx_, left, right);
        StoreLittleEndian(left, b);
        StoreLittleEndian(right, b + 4);
    }
    return plain;
}

std::string Cipher::Encrypt(std::string_view plain) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Rounds up: 8 bytes make 1 block, 9 make 2, and empty input gives empty text. No length is
    // stored, so Decrypt would end early at a zero byte inside plain.
    const std::size_t blocks = (plain.size() + kBlockBytes - 1) / kBlockBytes;
    platform::SecretString padded;
    padded.Resize(blocks * kBlockBytes);
    std::copy(plain.begin(), plain.end(), padded.Data());
    auto* bytes = reinterpret_cast<std::uint8_t*>(padded.Data());
    std::string text;
    text.reserve(blocks * kBlockChars);
    for (std::size_t k = 0; k < blocks; ++k) {
        std::uint8_t* b = bytes + k * kBlockBytes;
        std::uint32_t left = LoadLittleEndian(b);
        std::uint32_t right = LoadLittleEndian(b + 4);
        BlowfishEncrypt(ctx_, left, right);
        StoreLittleEndian(left, b);
        StoreLittleEndian(right, b + 4);
        for (std::size_t i = 0; i < kBlockBytes; ++i) {
            text.push_back(kHex[b[i] >> 4]);
            text.push_back(kHex[b[i] & 0x0F]);
        }
    }
    return text;
}

}  // namespace sysfile
