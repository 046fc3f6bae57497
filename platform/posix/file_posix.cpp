#include <algorithm>

#include "platform/file.h"

namespace platform {

std::optional<std::string> ReadTextFile(const std::string& path) {
    auto bytes = ReadBinaryFile(path);
    if (!bytes) return std::nullopt;
    // Without a CR the text is the bytes up to a Ctrl-Z: no second copy.
    if (bytes->find('\r') == std::string::npos) {
        bytes->resize(std::min(bytes->find('\x1a'), bytes->size()));
        return bytes;
    }
    return TextModeFromBinary(*bytes);
}

}  // namespace platform
