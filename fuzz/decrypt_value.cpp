// Value decryption on any value text and any key bytes.
// Input: value text \0 key bytes (the key takes the rest, NUL bytes included).
#include <algorithm>
#include <memory>
#include <string>

#include "fuzz/fields.h"
#include "sysfile/decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [value, key] = SplitFields<2>(data, size);

    // The caller's context holds nothing of the key afterwards.
    auto ctx = std::make_unique<BlowfishContext>();
    std::string plain;
    FUZZ_CHECK(DecryptValue(*ctx, value, plain, key) == 1);
    const auto* raw = reinterpret_cast<const unsigned char*>(ctx.get());
    FUZZ_CHECK(
        std::all_of(raw, raw + sizeof(BlowfishContext), [](unsigned char b) { return b == 0; }));
    FUZZ_CHECK(plain.size() <= value.size() / 16 * 8);
    FUZZ_CHECK(plain.find('\0') == std::string::npos);

    // Only 72 key bytes take effect.
    if (key.size() > 72) {
        std::string shortKey;
        DecryptValue(value, shortKey, key.substr(0, 72));
        FUZZ_CHECK(shortKey == plain);
    }

    // Exactly n / 2 bytes written, odd n included: the buffer is no larger.
    const int n = static_cast<int>(std::min<std::size_t>(value.size(), 4096));
    auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n / 2));
    HexToBytes(value.data(), n, bytes.get());

    // What zandorex-seal writes for a value comes back as that value.
    const std::string sealed = EncryptValue(value, key);
    FUZZ_CHECK(sealed.size() == (value.size() + 7) / 8 * 16);
    FUZZ_CHECK(sealed.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    std::string opened;
    DecryptValue(sealed, opened, key);
    FUZZ_CHECK(opened == value);
    return 0;
}
