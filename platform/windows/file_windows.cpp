#include <cstdio>
#include <memory>

#include "platform/file.h"

namespace platform {

// The C runtime's own text mode ("t" is its extension), not our imitation of it.
std::optional<std::string> ReadTextFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rt"), &std::fclose);
    if (!f) return std::nullopt;
    std::string data;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        data.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(f.get())) return std::nullopt;
    return data;
}

}  // namespace platform
