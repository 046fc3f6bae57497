// The system-file lookup on any file a person may have edited or copied.
// Input: name \0 selector \0 number \0 key \0 file bytes.
#include <cstdlib>
#include <string>

#include "fuzz/fields.h"
#include "platform/file.h"
#include "sysfile/sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [name, selector, numberText, key, fileBytes] = SplitFields<5>(data, size);

    const std::string text = platform::TextModeFromBinary(fileBytes);
    FUZZ_CHECK(text.size() <= fileBytes.size());
    FUZZ_CHECK(text.find('\x1a') == std::string::npos);

    const auto checkValue = [&](const DbRecord& record) {
        // Plain text ends at its first zero byte; 16 hex characters make 8 bytes.
        FUZZ_CHECK(record.value.find('\0') == std::string::npos);
        FUZZ_CHECK(record.value.size() <= text.size() / 2);
    };

    DbRecord record;
    const std::string numberCopy(numberText);
    const std::int32_t number = static_cast<std::int32_t>(std::atol(numberCopy.c_str()));

    // The one-pass lookup of several names gives what one lookup per name gives.
    DbLookup lookups[] = {
        {name, {}}, {"DATABASE", {}}, {"LOGIN", {}}, {"PASS", {}}, {"DB_SYSTEM", {}}};
    GetDbValues(lookups, selector, number, text, key);
    for (const DbLookup& lookup : lookups) {
        GetDbValue(record, selector, lookup.name, number, text, key);
        checkValue(record);
        FUZZ_CHECK(lookup.value == record.value);
    }

    // The helpers on every line break and separator the file holds.
    for (const char ch : {';', '\n', '\r'}) {
        for (int n : {1, 2}) {
            const int pos = FindCharPos(text, ch, n);
            FUZZ_CHECK(pos == -1 || (pos >= 0 && static_cast<std::size_t>(pos) < text.size() &&
                                     text[static_cast<std::size_t>(pos)] == ch));
            std::string part = "unchanged";
            CopySubstring(text, pos + 1, static_cast<int>(name.size()) - 1, part);
            FUZZ_CHECK(part.size() <= text.size() || part == "unchanged");
        }
    }
    return 0;
}
