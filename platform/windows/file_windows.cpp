#include "platform/file.h"

namespace platform {

// The C runtime's own text mode ("t" is its extension), not our imitation of it.
std::optional<std::string> ReadTextFile(const std::string& path) {
    return ReadWholeFile(path, "rt");
}

// The runtime's own text mode reads the whole file (ReadTextFile); the
// pieces are handed out from that copy.
struct TextFileReader::State {
    std::string text;
    std::size_t offset = 0;
};

TextFileReader::TextFileReader(const std::string& path) {
    if (auto text = ReadTextFile(path)) state_.reset(new State{std::move(*text)});
}

TextFileReader::~TextFileReader() = default;

std::size_t TextFileReader::Read(char* dst, std::size_t size) {
    if (!state_) return 0;
    const std::size_t n = state_->text.copy(dst, size, state_->offset);
    state_->offset += n;
    return n;
}

bool TextFileReader::Finish() {
    return state_ != nullptr;
}

}  // namespace platform
