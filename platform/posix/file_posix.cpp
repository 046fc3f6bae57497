#include "platform/file.h"

namespace platform {

std::optional<std::string> ReadTextFile(const std::string& path) {
    auto bytes = ReadBinaryFile(path);
    if (!bytes) return std::nullopt;
    return TextModeFromBinary(*bytes);
}

}  // namespace platform
