// The statement-file reader: the INI layer over any file content, and the
// statement assembled from it for any section name and DbSys.
// Input: section \0 DbSys \0 file bytes.
#include <cstring>
#include <string>

#include "fuzz/fields.h"
#include "platform/profile.h"
#include "statement/statement.h"

namespace {

std::FILE* Sink() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [section, dbSys, fileBytes] = SplitFields<3>(data, size);
    const platform::Profile profile{std::string(fileBytes)};

    // The contract of GetPrivateProfileStringA, served from the parsed content.
    const ProfileReader reader = [&](const char* sec, const char* key, const char* def,
                                     char* buffer, std::uint32_t bufSize,
                                     const char*) -> std::uint32_t {
        std::string_view value = def;
        if (const auto found = profile.Find(sec, key)) value = *found;
        FUZZ_CHECK(value.find('\0') == std::string_view::npos);
        const std::size_t n = std::min<std::size_t>(value.size(), bufSize - 1);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
        return static_cast<std::uint32_t>(n);
    };

    std::string statement;
    const int rc = GetIniValues(section, dbSys, true, Sink(), statement, reader);
    FUZZ_CHECK(rc == 0 || rc == 3);

    // What the statement must be: " " + SQL001 + " " + SQL002 ... up to the
    // first empty or missing key, however long each line is.
    std::string expected;
    if (dbSys.find_first_of("/\\") == std::string_view::npos) {
        for (int n = 1;; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "SQL%03d", n);
            const auto line = profile.Find(section, key);
            if (!line || line->empty()) break;
            expected.append(1, ' ').append(*line);
        }
    }
    FUZZ_CHECK(statement == expected);
    FUZZ_CHECK((rc == 0) == !expected.empty());
    return 0;
}
