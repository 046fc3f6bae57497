// Our Blowfish against OpenSSL's, an implementation written independently.
// OpenSSL's BF_encrypt works on the same two numeric halves; the byte order of
// the value text is checked separately against words built here by hand.
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sysfile/blowfish.h"
#include "sysfile/cipher.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(byte(rng));
    return out;
}

// The value text of one block: each half least significant byte first.
std::string ValueText(std::uint32_t L, std::uint32_t R) {
    char buf[17];
    const auto b = [](std::uint32_t w, int i) {
        return static_cast<unsigned>((w >> (8 * i)) & 0xFF);
    };
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X%02X%02X%02X%02X", b(L, 0), b(L, 1), b(L, 2),
                  b(L, 3), b(R, 0), b(R, 1), b(R, 2), b(R, 3));
    return buf;
}

TEST(BlowfishVsOpenSsl, KeyScheduleAndBlocksOnRandomKeys) {
    std::mt19937 rng(20240611);
    for (std::size_t len = 0; len <= 80; ++len) {
        SCOPED_TRACE("key length " + std::to_string(len));
        // OpenSSL reads one byte even for length 0; ours reads none and counts
        // it as zero, so give it a zero byte there.
        std::vector<std::uint8_t> key =
            len == 0 ? std::vector<std::uint8_t>{0} : RandomBytes(rng, len);
        BF_KEY theirs;
        BF_set_key(&theirs, static_cast<int>(len), key.data());
        sysfile::BlowfishContext ours;
        sysfile::BlowfishInit(ours, len == 0 ? nullptr : key.data(),
                              static_cast<std::int32_t>(len));

        bool same = true;
        for (int i = 0; i < 18; ++i) same = same && ours.p[i] == theirs.P[i];
        for (int i = 0; i < 4 * 256; ++i) same = same && ours.s[i / 256][i % 256] == theirs.S[i];
        EXPECT_TRUE(same);

        for (int n = 0; n < 8; ++n) {
            const auto block = RandomBytes(rng, 8);
            BF_LONG data[2] = {
                static_cast<BF_LONG>(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3],
                static_cast<BF_LONG>(block[4]) << 24 | block[5] << 16 | block[6] << 8 | block[7]};
            std::uint32_t L = data[0], R = data[1];
            BF_encrypt(data, &theirs);
            sysfile::BlowfishEncrypt(ours, L, R);
            EXPECT_EQ(L, data[0]);
            EXPECT_EQ(R, data[1]);
            BF_decrypt(data, &theirs);
            sysfile::BlowfishDecrypt(ours, L, R);
            EXPECT_EQ(L, data[0]);
            EXPECT_EQ(R, data[1]);
        }
    }
}

TEST(BlowfishVsOpenSsl, ValueTextsOnRandomKeys) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    for (std::size_t len = 1; len <= 80; len += 3) {
        SCOPED_TRACE("key length " + std::to_string(len));
        const auto keyBytes = RandomBytes(rng, len);
        const std::string key(keyBytes.begin(), keyBytes.end());
        BF_KEY theirs;
        BF_set_key(&theirs, static_cast<int>(len), keyBytes.data());

        // Three blocks of plain text, no zero byte in it.
        std::string plain;
        for (int i = 0; i < 24; ++i) plain.push_back(static_cast<char>(printable(rng)));
        std::string text;
        for (int k = 0; k < 3; ++k) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(plain.data() + 8 * k);
            BF_LONG data[2] = {static_cast<BF_LONG>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0],
                               static_cast<BF_LONG>(p[7]) << 24 | p[6] << 16 | p[5] << 8 | p[4]};
            BF_encrypt(data, &theirs);
            text += ValueText(data[0], data[1]);
        }
        const sysfile::Cipher cipher(key);
        EXPECT_EQ(cipher.Encrypt(plain), text);
        EXPECT_EQ(cipher.Decrypt(text).View(), plain);
    }
}

}  // namespace
