// Blowfish against the published vectors (Eric Young's set, as Schneier
// publishes it). They read each half of a block big-endian: the first four
// bytes are L with byte 0 most significant.
#include "sysfile/blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysfile/cipher.h"

namespace {

// Turns pairs of hex digits into bytes, so "4EF9" gives 0x4E, 0xF9. The size is halved rounding
// down, so an odd last digit would be ignored.
std::vector<std::uint8_t> Bytes(std::string_view hex) {
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] =
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return out;
}

// Reads four bytes with the first as the most significant: 01 23 45 67 gives 0x01234567. The
// widening comes before the shifts, so the top byte is not shifted into the sign bit of an int.
std::uint32_t BigEndian(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// One published case as hex text. Plain and cipher are one block each, 16 digits, as ExpectBlock
// reads exactly eight bytes of them.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// key, plain, cipher; 8-byte keys.
constexpr Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Plain FEDCBA9876543210 under the first 1, 2, ... 24 bytes of this key.
constexpr const char* kSetKeyKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
// Entry n - 1 belongs to the key's first n bytes, so there must be as many entries as kSetKeyKey
// has bytes: 48 digits, 24 bytes.
constexpr const char* kSetKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Checks one block in both directions with one key schedule. L and R are changed in place, so the
// decryption starts from what the encryption left and must lead back to the plain block.
void ExpectBlock(const std::vector<std::uint8_t>& key, std::string_view plainHex,
                 std::string_view cipherHex) {
    sysfile::BlowfishContext ctx;
    sysfile::BlowfishInit(ctx, key.data(), static_cast<std::int32_t>(key.size()));
    const auto plain = Bytes(plainHex);
    const auto cipher = Bytes(cipherHex);
    // The block functions work on two 32-bit halves: bytes 0 to 3 become L, bytes 4 to 7 become R.
    std::uint32_t L = BigEndian(plain.data()), R = BigEndian(plain.data() + 4);
    sysfile::BlowfishEncrypt(ctx, L, R);
    EXPECT_EQ(L, BigEndian(cipher.data()));
    EXPECT_EQ(R, BigEndian(cipher.data() + 4));
    sysfile::BlowfishDecrypt(ctx, L, R);
    EXPECT_EQ(L, BigEndian(plain.data()));
    EXPECT_EQ(R, BigEndian(plain.data() + 4));
}

TEST(Blowfish, PublishedEcbVectors) {
    for (const Vector& v : kEcbVectors) {
        // The helper's failure messages name only its own lines; the trace tells which table row
        // was running.
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        ExpectBlock(Bytes(v.key), v.plain, v.cipher);
    }
}

TEST(Blowfish, PublishedKeyLengthVectors) {
    const auto fullKey = Bytes(kSetKeyKey);
    // Starts at one byte, the shortest key the table covers, and ends with the full 24.
    for (std::size_t n = 1; n <= fullKey.size(); ++n) {
        SCOPED_TRACE("key length " + std::to_string(n));
        // The braces build a new vector from the first n bytes, so its size is the key length that
        // the schedule is given.
        ExpectBlock({fullKey.begin(), fullKey.begin() + static_cast<std::ptrdiff_t>(n)},
                    "FEDCBA9876543210", kSetKeyCiphers[n - 1]);
    }
}

// The value text holds each half least significant byte first, so a
// published cipher block is its halves' bytes reversed.
std::string LittleEndianText(std::string_view cipherHex) {
    // Within each half the byte pairs are taken from the last to the first, while the halves keep
    // their order: 4EF997456198DD78 becomes 4597F94E78DD9861.
    std::string text;
    for (int half = 0; half < 2; ++half) {
        for (int byte = 3; byte >= 0; --byte) {
            text.append(cipherHex.substr(static_cast<std::size_t>(half * 8 + byte * 2), 2));
        }
    }
    return text;
}

// Runs the same table through the hex text and Cipher instead of the bare block functions, which
// ties the byte order of stored values to the published blocks.
TEST(Blowfish, PublishedVectorsThroughValueText) {
    for (const Vector& v : kEcbVectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " cipher " + v.cipher);
        const auto keyBytes = Bytes(v.key);
        // Built from a range and not from a C string, because several keys contain zero bytes that
        // must count.
        const std::string key(keyBytes.begin(), keyBytes.end());
        // The plain block in the value's byte order, cut at its first zero byte.
        std::string expected;
        // The plain block 1000000000000001 turns into 00 00 00 10 01 00 00 00. It starts with a
        // zero byte, so the expected text is empty. 51454B582DDF440A has no zero byte and all
        // eight bytes are compared.
        for (const std::uint8_t b : Bytes(LittleEndianText(v.plain))) {
            if (b == 0) break;
            expected.push_back(static_cast<char>(b));
        }
        // The temporary cipher and its result live until the comparison is done, so the view is
        // still valid there.
        EXPECT_EQ(sysfile::Cipher(key).Decrypt(LittleEndianText(v.cipher)).View(), expected);
    }
}

}  // namespace
