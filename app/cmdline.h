// The command line: section, system file, switches and parms.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
    std::string section;             // argument 1, whole
    std::string systemFile;          // argument 2
    bool debug = false;              // "/D" or "/d" anywhere after argument 2
    std::vector<std::string> parms;  // the other arguments after argument 2, in order
};

// nullopt when fewer than three arguments follow the program name.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv);

// The largest ZANDOREX_TIMEOUT: about 68 years, far from any clock's end.
inline constexpr long kMaxTimeoutSeconds = 2147483647;

// The ZANDOREX_TIMEOUT setting: 0 (no limit) when unset, empty or 0, as
// timeout(1) takes 0; the seconds when it is a whole number up to
// kMaxTimeoutSeconds (digits only), nullopt otherwise.
std::optional<long> ParseTimeoutSetting(const char* value);

// ZANDOREX_TIMEOUT as the environment holds it (text: empty when unset) and
// its seconds as ParseTimeoutSetting reads them.
struct TimeoutSetting {
    std::string text;
    std::optional<long> seconds;
};
TimeoutSetting ReadTimeoutSetting();

// The ZANDOREX_CONNECT_WAIT setting: 0 when unset or empty (one try), the
// seconds when it is a whole number from 0 to kMaxTimeoutSeconds (digits
// only), nullopt otherwise.
std::optional<long> ParseConnectWaitSetting(const char* value);

}  // namespace app
