/*
 * Tests value encryption and decryption through free functions that take the key with each call.
 * EncryptValue returns the hex text, while DecryptValue puts the plain text into a string of the
 * caller and returns a number. Most cases feed the first into the second under one key. The rest
 * cover the hex conversion, what happens to old content of the output, and the wiping of the
 * working context.
 */
#include "sysfile/decrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "sysfile/blowfish.h"

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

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
        // Differs from the byte expected in each case, so a missing write is noticed.
        std::uint8_t out = 0xEE;
        HexToBytes(c.text, 2, &out);
        EXPECT_EQ(out, c.byte) << c.text;
    }
}

TEST(HexToBytes, ConvertsHalfTheCountRoundedDown) {
    std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    // The count is passed separately from the text. 5 / 2 gives two bytes, and the third keeps its
    // fill.
    HexToBytes("12345", 5, out);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 0xEE);
}

TEST(DecryptValue, TwoBlocksGiveSixteenBytes) {
    const std::string plain = "0123456789abcdef";
    const std::string text = EncryptValue(plain, kKey);
    ASSERT_EQ(text.size(), 32u);
    std::string out;
    EXPECT_EQ(DecryptValue(text, out, kKey), 1);
    EXPECT_EQ(out, plain);
}

TEST(DecryptValue, ZeroBytesEndThePlainText) {
    std::string out;
    DecryptValue(EncryptValue("abc", kKey), out, kKey);
    EXPECT_EQ(out, "abc");
    // The output still holds "abc" from the call before, so this also shows that it is replaced
    // and not added to.
    DecryptValue(EncryptValue(std::string("ab\0cdefghijk", 12), kKey), out, kKey);
    EXPECT_EQ(out, "ab");
}

TEST(DecryptValue, OnlyWholeBlocksAreDecrypted) {
    const std::string text = EncryptValue("Benutzer", kKey);
    ASSERT_EQ(text.size(), 16u);
    // Old content must go even when there is no block to decrypt; otherwise a caller could take
    // the previous value for this one.
    std::string out = "stale";
    DecryptValue("", out, kKey);
    EXPECT_EQ(out, "");
    for (const std::string partial : {"\n", "A", "0123456789ABCDE"}) {
        // Set again in each round, as the round before has emptied it.
        out = "stale";
        DecryptValue(partial, out, kKey);
        EXPECT_EQ(out, "") << partial;
    }
    // The rest after the last whole block is dropped, not read past.
    DecryptValue(text + "0123456789ABCDE", out, kKey);
    EXPECT_EQ(out, "Benutzer");
}

TEST(DecryptValue, LowerCaseHexGarbles) {
    std::string lower = EncryptValue("Passwort", kKey);
    bool changed = false;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
            changed = true;
        }
    }
    // Makes sure that the digits held a letter, so that the text passed below really differs from
    // the encrypted one.
    ASSERT_TRUE(changed);
    std::string out;
    // The result is 1 here as well: the return value does not tell a garbled value from a good
    // one.
    EXPECT_EQ(DecryptValue(lower, out, kKey), 1);
    EXPECT_NE(out, "Passwort");
}

TEST(DecryptValue, WipesTheWholeContext) {
    for (const std::string_view text :
         {std::string_view(""), std::string_view("00112233445566778899AABBCCDDEEFF")}) {
        // This overload works in a context that the caller supplies, which lets the test read its
        // bytes after the call.
        BlowfishContext ctx;
        // With this fill, a byte that is neither used nor wiped stays 0xA5 and is missing from the
        // count of zeros.
        std::memset(&ctx, 0xA5, sizeof ctx);
        std::string out;
        DecryptValue(ctx, text, out, kKey);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&ctx);
        EXPECT_EQ(std::count(bytes, bytes + sizeof ctx, 0),
                  static_cast<std::ptrdiff_t>(sizeof ctx));
    }
}

TEST(DecryptValue, KeyLengthRules) {
    const std::string plain = "Datenbank";
    const auto text = [&](std::string_view key) { return EncryptValue(plain, key); };
    // An empty key is one zero byte, repeated.
    EXPECT_EQ(text(""), text(std::string(1, '\0')));
    // The key is repeated to fill 72 bytes, so a single zero byte and 72 zero bytes come to the
    // same.
    EXPECT_EQ(text(""), text(std::string(72, '\0')));
    // All of 72 bytes take effect, nothing after them does.
    const std::string k72(72, 'k');
    // Changes nothing but the last byte that counts; the line after it adds bytes beyond that
    // point.
    EXPECT_NE(text(k72), text(k72.substr(0, 71) + "x"));
    EXPECT_EQ(text(k72), text(k72 + "anything beyond"));

    std::string out;
    // The long key agrees with k72 in its first 72 bytes, so it must open what k72 encrypted.
    DecryptValue(text(k72), out, k72 + std::string(1000, 'z'));
    EXPECT_EQ(out, plain);
}

TEST(EncryptValue, UpperCaseHexInWholeBlocks) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 40u}) {
        const std::string text = EncryptValue(std::string(n, 'v'), kKey);
        // Each started block of 8 bytes takes 16 digits, so 7 bytes give 16 and 9 give 32. An
        // empty value gives an empty text.
        EXPECT_EQ(text.size(), (n + 7) / 8 * 16) << n;
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    }
}

}  // namespace
