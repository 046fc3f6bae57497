#include "app/cmdline.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace app {

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 4) return std::nullopt;
    CommandLine cmd;
    cmd.section = argv[1];
    cmd.systemFile = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/D" || arg == "/d") {
            cmd.debug = true;
        } else {
            cmd.parms.emplace_back(arg);
        }
    }
    return cmd;
}

namespace {

// Whole seconds up to kMaxTimeoutSeconds; 0 when unset or empty.
std::optional<long> ParseSeconds(const char* value) {
    if (value == nullptr || *value == '\0') return 0;
    const std::string_view text = value;
    // from_chars would take a sign; a blank, a unit or a fraction is a mistake
    // the caller should hear of, not a number.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds > kMaxTimeoutSeconds)
        return std::nullopt;
    return static_cast<long>(seconds);
}

}  // namespace

std::optional<long> ParseTimeoutSetting(const char* value) {
    return ParseSeconds(value);
}

std::optional<long> ParseConnectWaitSetting(const char* value) {
    return ParseSeconds(value);
}

TimeoutSetting ReadTimeoutSetting() {
    const char* text = std::getenv("ZANDOREX_TIMEOUT");
    return {text != nullptr ? text : "", ParseTimeoutSetting(text)};
}

}  // namespace app
