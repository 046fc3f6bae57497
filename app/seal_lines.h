// zandorex-seal's lines on standard error: its warnings on a value it still
// seals, and why a value or a --rekey was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace app {

// zandorex-seal's warnings on a value it still seals (never the value):
// a UTF-8 byte order mark an editor put before it, a blank at its end
// (`echo value | zandorex-seal` in cmd keeps the one before the pipe).
std::string SealBomWarning();
std::string SealTrailingBlankWarning();

// --rekey refused: the current key decrypts these lines to what no record holds.
std::string RekeyKeyDoesNotFitMessage(const std::string& keyPath, const std::string& lines);
// --rekey refused: standard input holds no record (an empty file, or one the
// shell emptied), or is the same file as standard output (emptied by >).
std::string RekeyNoRecordMessage();
std::string RekeySameFileMessage();
// --rekey in place: the system file at path holds no record, or could not be
// replaced (error: an errno value) and is as it was.
std::string RekeyFileWithoutRecordMessage(const std::string& path);
std::string RekeyNotReplacedMessage(const std::string& path, int error);

// Standard input and output that fail, and what is too large to seal.
std::string UnreadableInputMessage();
std::string UnwritableOutputMessage();
// For --rekey; maxBytes: whole GiB.
std::string SystemFileTooLargeMessage(std::size_t maxBytes);
std::string ValueTooLargeMessage(std::size_t maxBytes);
std::string ValueHoldsNulMessage();
std::string ValueInUtf16Message();
// At a terminal: the two prompts (on standard error, no line break) and
// the refusal when the two entries differ.
std::string SealValuePrompt();
std::string SealRepeatPrompt();
std::string SealEntriesDifferMessage();
std::string ResealedMessage(std::size_t count);
// lines: the lines named, as a list.
std::string UnchangedValuesMessage(std::size_t count, const std::string& lines);

// --rekey in place refused: the file has links names, and the others would
// keep the old key's values.
std::string RekeyHardLinksMessage(const std::string& path, std::uint64_t links);
// --rekey in place: the new file could not be given right (attribute: the
// extended attribute's name, for those) for error; the file is as it was.
std::string RekeyRightNotKeptMessage(const std::string& path, platform::FileRight right,
                                     const std::string& attribute, int error);
// --rekey stopped by a signal or console event (status: its exit status):
// in place (path) the file is as it was; to standard output (none) what
// went out is not whole. consoleEvents: as StopMessage.
std::string RekeyStoppedMessage(int status, const std::optional<std::string>& path,
                                bool consoleEvents);

}  // namespace app
