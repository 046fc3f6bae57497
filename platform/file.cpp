#include "platform/file.h"

#include <cstdio>
#include <memory>

namespace platform {

std::optional<std::string> ReadBinaryFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return std::nullopt;
    std::string data;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        data.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    // A directory opens on Linux but fails on the first read.
    if (std::ferror(f.get())) return std::nullopt;
    return data;
}

std::string TextModeFromBinary(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

}  // namespace platform
