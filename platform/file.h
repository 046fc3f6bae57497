// Whole-file reading and the C runtime's text mode.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The file's bytes, or nullopt when it cannot be opened or read (a directory
// included).
std::optional<std::string> ReadBinaryFile(const std::string& path);

// What a Windows C runtime hands to a program that reads these bytes in text
// mode: CR LF becomes LF, a CR without LF stays, a Ctrl-Z ends the file.
// Works in the bytes' own buffer: a system file is read whole.
std::string TextModeFromBinary(std::string bytes);

// The file as a Windows program reads it in text mode, on every host, or
// nullopt as ReadBinaryFile gives.
std::optional<std::string> ReadTextFile(const std::string& path);

// As the two above; on failure error holds the system's reason (an errno
// value), for the operator's message.
std::optional<std::string> ReadBinaryFile(const std::string& path, int& error);
std::optional<std::string> ReadTextFile(const std::string& path, int& error);

}  // namespace platform
