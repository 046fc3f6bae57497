// The system-file lookup on any file a person may have edited or copied.
// Input: key \0 file bytes.
#include <string>

#include "fuzz/fields.h"
#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/record_fields.h"
#include "sysfile/sysfile.h"
#include "tests/sysfile/lookup_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [key, fileBytes] = SplitFields<2>(data, size);

    const std::string text = platform::TextModeFromBinary(std::string(fileBytes));
    FUZZ_CHECK(text.size() <= fileBytes.size());
    FUZZ_CHECK(text.find('\x1a') == std::string::npos);

    // Each lookup gives what the lookup as first written gives.
    const sysfile::Cipher cipher(key);
    const sysfile::ConnectionValues values = sysfile::LookUpConnectionValues(text, cipher);
    const struct {
        const char* name;
        const platform::SecretString& value;
    } looked[] = {{"DATABASE", values.database},
                  {"LOGIN", values.login},
                  {"PASS", values.password},
                  {"DB_SYSTEM", values.dbSys}};
    for (const auto& [name, value] : looked) {
        FUZZ_CHECK(value.View() == GetDbValue(text, name, cipher));
        // Plain text ends at its first zero byte; 16 hex characters make 8 bytes.
        FUZZ_CHECK(value.View().find('\0') == std::string::npos);
        FUZZ_CHECK(value.Size() <= text.size() / 2);
    }

    // The helpers on every line break and separator the file holds.
    for (const char ch : {';', '\n', '\r'}) {
        for (int n : {1, 2}) {
            const int pos = sysfile::FindCharPos(text, ch, n);
            FUZZ_CHECK(pos == -1 || (pos >= 0 && static_cast<std::size_t>(pos) < text.size() &&
                                     text[static_cast<std::size_t>(pos)] == ch));
            const std::string_view part =
                sysfile::Substring(text, pos + 1, static_cast<int>(key.size()) - 1);
            FUZZ_CHECK(part.empty() || (part.data() >= text.data() &&
                                        part.data() + part.size() <= text.data() + text.size()));
        }
    }
    return 0;
}
