/*
 * Tests sysfile::Cipher, which turns plain text into hex text and back under a key, and the hex
 * conversion beneath it. Most cases encrypt a value first and decrypt it with a second cipher
 * object built from the same key, so they check that the two directions fit together and not fixed
 * cipher texts. Others look at odd input, key lengths and the object's memory after its
 * destructor.
 */
#include "sysfile/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

std::string Encrypted(std::string_view plain, std::string_view key = kKey) {
    return sysfile::Cipher(key).Encrypt(plain);
}

std::string Decrypted(std::string_view text, std::string_view key = kKey) {
    // The copy is made before the temporary result is destroyed, so callers get a string that owns
    // its bytes.
    return std::string(sysfile::Cipher(key).Decrypt(text).View());
}

TEST(HexToBytes, MapsEveryCharacterWithoutRejecting) {
    struct Case {
        const char* text;
        std::uint8_t byte;
    };
    // Lower case and other characters are ch - '0', taken mod 256.
    const Case cases[] = {
        {"00", 0x00}, {"09", 0x09}, {"A0", 0xA0},
        {"FF", 0xFF}, {"7E", 0x7E}, {"a0", 0x10},  // 'a' is 49: 49 * 16 = 0x310
        {"0a", 0x31},                              // 0 * 16 + 49
        {"ff", 0x96},                              // 54 * 16 + 54 = 918
        {"G1", 0x71},                              // 'G' is past 'F': 23 * 16 + 1
        {" 0", 0x00},                              // ' ' gives -16, -256 wraps to 0
    };
    for (const Case& c : cases) {
        // 0xEE is the result of no case, so a call that writes nothing fails.
        std::uint8_t out = 0xEE;
        sysfile::HexToBytes(c.text, &out);
        EXPECT_EQ(out, c.byte) << c.text;
    }
}

TEST(HexToBytes, ConvertsHalfTheCountRoundedDown) {
    std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    sysfile::HexToBytes("12345", out);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    // Five characters make two pairs; the lone '5' must not touch the third byte.
    EXPECT_EQ(out[2], 0xEE);
}

TEST(CipherDecrypt, TwoBlocksGiveSixteenBytes) {
    const std::string plain = "0123456789abcdef";
    const std::string text = Encrypted(plain);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(Decrypted(text), plain);
}

TEST(CipherDecrypt, ZeroBytesEndThePlainText) {
    EXPECT_EQ(Decrypted(Encrypted("abc")), "abc");
    // The length 12 is given because the literal would otherwise end at its zero byte. The value
    // fills two blocks, and the zero at index 2 cuts off the rest of the first and all of the
    // second.
    EXPECT_EQ(Decrypted(Encrypted(std::string("ab\0cdefghijk", 12))), "ab");
}

TEST(CipherDecrypt, OnlyWholeBlocksAreDecrypted) {
    const std::string text = Encrypted("Benutzer");
    ASSERT_EQ(text.size(), 16u);
    EXPECT_EQ(Decrypted(""), "");
    // The longest of these has 15 digits, one short of a block.
    for (const std::string partial : {"\n", "A", "0123456789ABCDE"})
        EXPECT_EQ(Decrypted(partial), "") << partial;
    // The rest after the last whole block is dropped, not read past.
    EXPECT_EQ(Decrypted(text + "0123456789ABCDE"), "Benutzer");
}

TEST(CipherDecrypt, LowerCaseHexGarbles) {
    std::string lower = Encrypted("Passwort");
    bool changed = false;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
            changed = true;
        }
    }
    // Without a letter among the digits, lower casing would change nothing and the next check
    // would mean nothing.
    ASSERT_TRUE(changed);
    EXPECT_NE(Decrypted(lower), "Passwort");
}

// The schedule outlives no cipher: what the object held is zeros once it is
// gone, whether it decrypted nothing or two blocks.
TEST(Cipher, WipesTheWholeScheduleWhenDestroyed) {
    for (const std::string_view text :
         {std::string_view(""), std::string_view("00112233445566778899AABBCCDDEEFF")}) {
        // The test owns the memory, so it can still look at the bytes after the cipher's life has
        // ended. The alignas is needed to build a Cipher there.
        alignas(sysfile::Cipher) unsigned char storage[sizeof(sysfile::Cipher)];
        // A nonzero fill makes untouched bytes show up: the count below covers the whole object,
        // padding included.
        std::fill(std::begin(storage), std::end(storage), 0xA5);
        auto* cipher = new (storage) sysfile::Cipher(kKey);
        cipher->Decrypt(text);
        cipher->~Cipher();
        EXPECT_EQ(std::count(std::begin(storage), std::end(storage), 0),
                  static_cast<std::ptrdiff_t>(sizeof storage));
    }
}

TEST(Cipher, KeyLengthRules) {
    const std::string plain = "Datenbank";
    const auto text = [&](std::string_view key) { return Encrypted(plain, key); };
    // An empty key is one zero byte, repeated.
    EXPECT_EQ(text(""), text(std::string(1, '\0')));
    // Blowfish mixes the key, repeated as needed, into 18 words of 4 bytes, which is 72 bytes. One
    // zero byte and 72 of them therefore give the same schedule.
    EXPECT_EQ(text(""), text(std::string(72, '\0')));
    // All of 72 bytes take effect, nothing after them does.
    const std::string k72(72, 'k');
    // Only the 72nd byte differs here, so this fails if the key is cut one byte early.
    EXPECT_NE(text(k72), text(k72.substr(0, 71) + "x"));
    EXPECT_EQ(text(k72), text(k72 + "anything beyond"));

    EXPECT_EQ(Decrypted(text(k72), k72 + std::string(1000, 'z')), plain);
}

TEST(CipherEncrypt, UpperCaseHexInWholeBlocks) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 40u}) {
        const std::string text = Encrypted(std::string(n, 'v'));
        // Rounds up to blocks of 8 bytes with 16 digits each: 0 gives 0, 1 and 8 give 16, 9 gives
        // 32, 40 gives 80.
        EXPECT_EQ(text.size(), (n + 7) / 8 * 16) << n;
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    }
}

}  // namespace
