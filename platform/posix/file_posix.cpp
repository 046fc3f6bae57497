#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// read(2), again when a signal interrupts it.
ssize_t ReadSome(int fd, char* dst, std::size_t size) {
    ssize_t got;
    do got = ::read(fd, dst, size);
    while (got < 0 && errno == EINTR);
    return got;
}

// CR LF to LF within text[0, size), in place; the new size. A CR at the very
// end stays: what follows it is not known here.
std::size_t DropCrBeforeLf(char* text, std::size_t size) {
    char* const end = text + size;
    char* cr = static_cast<char*>(std::memchr(text, '\r', size));
    if (!cr) return size;
    char* out = cr;
    while (cr) {
        const bool drop = cr + 1 < end && cr[1] == '\n';
        if (!drop) *out++ = '\r';
        char* const from = cr + 1;
        cr = static_cast<char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        char* const to = cr ? cr : end;
        std::memmove(out, from, static_cast<std::size_t>(to - from));
        out += to - from;
    }
    return static_cast<std::size_t>(out - text);
}

}  // namespace

struct TextFileReader::State {
    int fd;
    bool heldCr = false;     // the last byte read was a CR: an LF may follow
    bool textEnded = false;  // end of file, a Ctrl-Z or a read error
    bool fileEnded = false;
    bool failed = false;

    explicit State(int f) : fd(f) {}
    ~State() { ::close(fd); }
};

TextFileReader::TextFileReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    state_ = std::make_unique<State>(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TextFileReader::~TextFileReader() = default;

std::size_t TextFileReader::Read(char* dst, std::size_t size) {
    if (!state_) return 0;
    State& s = *state_;
    while (!s.textEnded) {
        std::size_t have = 0;
        if (s.heldCr) dst[have++] = '\r';
        s.heldCr = false;
        const ssize_t got = ReadSome(s.fd, dst + have, size - have);
        if (got <= 0) {
            s.textEnded = s.fileEnded = true;
            s.failed = got < 0;
            return s.failed ? 0 : have;
        }
        std::size_t length = have + static_cast<std::size_t>(got);
        if (const void* z = std::memchr(dst + have, '\x1a', static_cast<std::size_t>(got))) {
            length = static_cast<std::size_t>(static_cast<const char*>(z) - dst);
            s.textEnded = true;
        }
        length = DropCrBeforeLf(dst, length);
        if (!s.textEnded && length > 0 && dst[length - 1] == '\r') {
            s.heldCr = true;
            --length;
        }
        if (length > 0) return length;
    }
    return 0;
}

bool TextFileReader::Finish() {
    if (!state_) return false;
    State& s = *state_;
    char scratch[65536];
    while (!s.fileEnded) {
        const ssize_t got = ReadSome(s.fd, scratch, sizeof scratch);
        s.fileEnded = got <= 0;
        s.failed = s.failed || got < 0;
    }
    s.textEnded = true;
    return !s.failed;
}

}  // namespace platform
