// Value decryption on any value text and any key bytes.
// Input: value text \0 key bytes (the key takes the rest, NUL bytes included).
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "fuzz/fields.h"
#include "sysfile/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [value, key] = SplitFields<2>(data, size);

    // A cipher leaves nothing of the key behind when it goes.
    alignas(sysfile::Cipher) unsigned char storage[sizeof(sysfile::Cipher)];
    auto* cipher = new (storage) sysfile::Cipher(key);
    const std::string plain(cipher->Decrypt(value).View());
    cipher->~Cipher();
    FUZZ_CHECK(std::all_of(std::begin(storage), std::end(storage),
                           [](unsigned char b) { return b == 0; }));
    FUZZ_CHECK(plain.size() <= value.size() / 16 * 8);
    FUZZ_CHECK(plain.find('\0') == std::string::npos);

    // Only 72 key bytes take effect.
    if (key.size() > 72)
        FUZZ_CHECK(sysfile::Cipher(key.substr(0, 72)).Decrypt(value).View() == plain);

    // Exactly n / 2 bytes written, odd n included: the buffer is no larger.
    const std::size_t n = std::min<std::size_t>(value.size(), 4096);
    auto bytes = std::make_unique<std::uint8_t[]>(n / 2);
    sysfile::HexToBytes(value.substr(0, n), bytes.get());

    // What zandorex-seal writes for a value comes back as that value.
    const sysfile::Cipher again(key);
    const std::string sealed = again.Encrypt(value);
    FUZZ_CHECK(sealed.size() == (value.size() + 7) / 8 * 16);
    FUZZ_CHECK(sealed.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    FUZZ_CHECK(again.Decrypt(sealed).View() == value);
    return 0;
}
