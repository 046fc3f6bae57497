// Whole-file reading and the C runtime's text mode.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file as fopen with mode reads it, or nullopt when it cannot be opened
// or read (a directory included).
std::optional<std::string> ReadWholeFile(const std::string& path, const char* mode);

// The file's bytes, or nullopt when it cannot be opened or read (a directory
// included).
std::optional<std::string> ReadBinaryFile(const std::string& path);

// What a Windows C runtime hands to a program that reads these bytes in text
// mode: CR LF becomes LF, a CR without LF stays, a Ctrl-Z ends the file.
std::string TextModeFromBinary(std::string_view bytes);

// The file as read in the platform's text mode, or nullopt.
std::optional<std::string> ReadTextFile(const std::string& path);

// The same text as ReadTextFile, handed out piece by piece, so that a large
// file needs neither a buffer of its size nor a second copy.
class TextFileReader {
public:
    explicit TextFileReader(const std::string& path);
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // False when the file cannot be opened.
    explicit operator bool() const { return state_ != nullptr; }

    // Up to size (at least 2) more bytes of text into dst; 0 at the end of
    // the text or after a read error.
    std::size_t Read(char* dst, std::size_t size);

    // Reads the rest of the file, text or not; false when any read failed,
    // as ReadTextFile would then have failed.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
