// The INI layer of the statement file over any file content: the lines of a
// section as the statement reader asks for them, and any other key.
// Input: section \0 key \0 file bytes.
#include <string>

#include "fuzz/fields.h"
#include "platform/profile.h"

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A value stands on one line and ends at a NUL.
bool IsOneLine(std::string_view value) {
    return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [section, key, fileBytes] = SplitFields<3>(data, size);
    const auto profile = platform::ProfileValues::Parse(fileBytes, section);
    // Names compare without case (ASCII) and are trimmed as asked for.
    const auto upper = platform::ProfileValues::Parse(fileBytes, " " + Upper(section) + "\t");
    FUZZ_CHECK(profile.has_value() == upper.has_value());
    if (!profile) return 0;

    if (const auto value = profile->Find(key)) FUZZ_CHECK(IsOneLine(*value));
    // Every key listed is one that Find answers, with the same value (a
    // NUL can leave a blank at a key's end, which a name asked for loses).
    if (!profile->KeyWithNul()) {
        for (const platform::ProfileEntry& entry : profile->Entries())
            FUZZ_CHECK(profile->Find(entry.key) == std::string_view(entry.value));
    }
    for (int n = 1; n < 2000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "SQL%03d", n);
        const auto line = profile->Find(name);
        if (!line || line->empty()) break;
        FUZZ_CHECK(IsOneLine(*line));
        FUZZ_CHECK(upper->Find(Upper(name)) == line);
        FUZZ_CHECK(profile->Find(" " + Upper(name)) == line);
    }
    return 0;
}
