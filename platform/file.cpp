#include "platform/file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/system.h"

namespace platform {

std::optional<std::string> ReadBinaryFile(const std::string& path, int* error) {
    const auto fail = [error](int reason) -> std::optional<std::string> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    // A FIFO or /dev/zero as the system file would never end.
    OpenedFile opened = OpenRegularFile(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f = std::move(opened.file);
    // 0: some other kind of file, which has no error code of its own.
    if (!f)
        return fail(opened.error != 0                     ? opened.error
                    : opened.kind == FileKind::kDirectory ? DirectoryError()
                                                          : 0);
    std::string data;
    // Room for the whole file at once: growing by chunks would copy it over and over.
    data.reserve(static_cast<std::size_t>(opened.size));
    char chunk[65536];
    for (;;) {
        ClearSystemError();
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        const int reason = LastSystemError();
        data.append(chunk, got);
        if (got == sizeof chunk) continue;
        if (std::ferror(f.get())) return fail(reason);
        break;
    }
    if (error != nullptr) *error = 0;
    return data;
}

std::string TextModeFromBinary(std::string bytes) {
    bytes.resize(std::min(bytes.find('\x1a'), bytes.size()));
    // Whole runs up to each CR at a time, moved down over the CRs dropped so
    // far; a CR is dropped only before an LF.
    std::size_t out = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t cr = std::min(bytes.find('\r', i), bytes.size());
        if (out != i) std::copy(bytes.begin() + i, bytes.begin() + cr, bytes.begin() + out);
        out += cr - i;
        if (cr < bytes.size() && !(cr + 1 < bytes.size() && bytes[cr + 1] == '\n'))
            bytes[out++] = '\r';
        i = cr + 1;
    }
    bytes.resize(out);
    return bytes;
}

ForeignWriter DecidePosixWriters(std::uint32_t mode, std::int64_t owner, std::int64_t group,
                                 std::string_view acl) {
    constexpr std::uint32_t kOthersWrite = 02;
    ForeignWriter writer;
    if ((mode & kOthersWrite) != 0) {
        writer.kind = ForeignWriter::Kind::kOthers;
        writer.mode = mode;
        return writer;
    }
    // The kernel's layout: a 4-byte version, then entries of a 2-byte tag,
    // 2-byte permissions and a 4-byte id, little-endian.
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    constexpr unsigned kUserTag = 0x02;
    constexpr unsigned kGroupTag = 0x08;
    constexpr unsigned kMaskTag = 0x10;
    constexpr unsigned kWrite = 02;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(acl[at]); };
    const auto u16 = [&](std::size_t at) {
        return unsigned(byte(at)) | unsigned(byte(at + 1)) << 8;
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (acl.size() < kHeader) return writer;
    unsigned maskPerm = 07;
    for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry)
        if (u16(at) == kMaskTag) maskPerm = u16(at + 2);
    for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
        const unsigned tag = u16(at);
        const std::int64_t id = u32(at + 4);
        if ((u16(at + 2) & maskPerm & kWrite) == 0) continue;
        if (tag == kUserTag && id != owner)
            writer.kind = ForeignWriter::Kind::kUser;
        else if (tag == kGroupTag && id != group)
            writer.kind = ForeignWriter::Kind::kGroup;
        else
            continue;
        writer.id = id;
        return writer;
    }
    return writer;
}

// Our own translation on Windows too, rather than the runtime's "rt": one
// reading of the file everywhere, and tests/windows checks that the two agree.
std::optional<std::string> ReadTextFile(const std::string& path, int* error) {
    auto bytes = ReadBinaryFile(path, error);
    if (!bytes) return std::nullopt;
    return TextModeFromBinary(std::move(*bytes));
}

}  // namespace platform
