// Key rotation on any file a person may have edited or copied.
// Input: old key \0 new key \0 file bytes.
#include <algorithm>
#include <string>

#include "fuzz/fields.h"
#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/rekey.h"
#include "sysfile/sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [oldKey, newKey, fileBytes] = SplitFields<3>(data, size);
    const sysfile::Cipher from(oldKey), to(newKey);

    // Rekeying back gives the file byte for byte: nothing but values changes,
    // and each value keeps its blocks.
    const sysfile::Rekeyed rekeyed = sysfile::Rekey(fileBytes, from, to);
    FUZZ_CHECK(rekeyed.bytes.size() == fileBytes.size());
    FUZZ_CHECK(sysfile::Rekey(rekeyed.bytes, to, from).bytes == fileBytes);

    // Every lookup is answered by the same record, and a re-sealed value
    // reads the same under the new key.
    const auto before =
        sysfile::LookUpConnectionValues(platform::TextModeFromBinary(std::string(fileBytes)), from);
    const auto after =
        sysfile::LookUpConnectionValues(platform::TextModeFromBinary(rekeyed.bytes), to);
    const struct {
        const platform::SecretString& old;
        const platform::SecretString& fresh;
        const sysfile::RecordSource& oldSource;
        const sysfile::RecordSource& newSource;
    } looked[] = {
        {before.database, after.database, before.databaseSource, after.databaseSource},
        {before.login, after.login, before.loginSource, after.loginSource},
        {before.password, after.password, before.passwordSource, after.passwordSource},
        {before.dbSys, after.dbSys, before.dbSysSource, after.dbSysSource},
    };
    const auto& untouched = rekeyed.untouchedLines;
    for (const auto& l : looked) {
        FUZZ_CHECK(l.oldSource.line == l.newSource.line);
        // A line B that starts ";;" has as key the rest of the line, its
        // value included, which the new key changes.
        if (!l.oldSource.key.starts_with(';')) FUZZ_CHECK(l.oldSource.key == l.newSource.key);
        const std::size_t lineB = l.oldSource.line + 1;
        if (l.oldSource.line != 0 &&
            std::find(untouched.begin(), untouched.end(), lineB) == untouched.end()) {
            FUZZ_CHECK(l.old.View() == l.fresh.View());
        }
    }
    return 0;
}
