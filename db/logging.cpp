#include "db/logging.h"

#include <algorithm>
#include <array>
#include <cctype>

// The ODBC types first: odbcinst.h builds on them.
// clang-format off
#include "platform/odbc_headers.h"
#include <odbcinst.h>
// clang-format on

namespace db {
namespace {

std::string Read(const std::string& section, const char* key, const char* file) {
    std::array<char, 256> value{};
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", value.data(),
                                             static_cast<int>(value.size()), file);
    return n > 0 ? std::string(value.data(), static_cast<std::size_t>(n)) : std::string();
}

// psqlODBC takes a number, unixODBC yes/on/true/1.
bool IsOn(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value.empty()) return false;
    if (value == "yes" || value == "on" || value == "true") return true;
    return std::isdigit(static_cast<unsigned char>(value[0])) != 0 &&
           value.find_first_not_of("0") != std::string::npos;
}

}  // namespace

std::vector<LoggingSetting> LoggingSettingsOn(const std::string& dataSource) {
    std::vector<LoggingSetting> on;
    const auto probe = [&on](const std::string& section, const char* key, const char* file) {
        if (!section.empty() && IsOn(Read(section, key, file))) on.push_back({file, section, key});
    };
    for (const char* key : {"CommLog", "Debug"}) probe(dataSource, key, "odbc.ini");
    const std::string driver = Read(dataSource, "Driver", "odbc.ini");
    // A Driver= that is a library path has no section of its own.
    if (driver.find('/') == std::string::npos && driver.find('\\') == std::string::npos) {
        for (const char* key : {"CommLog", "Debug"}) probe(driver, key, "odbcinst.ini");
    }
    probe("ODBC", "Trace", "odbcinst.ini");
    return on;
}

}  // namespace db
