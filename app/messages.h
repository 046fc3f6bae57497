// The lines for operators on standard error, in the operator's language:
// each line's German and English text stand side by side in its function,
// so a new line is one function that calls Say for each piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/odbc.h"
#include "statement/statement.h"
#include "sysfile/key.h"

namespace app {

// A longer data source name is dropped, not cut: a cut name could name
// another data source.
inline constexpr std::size_t kMaxDbNameChars = 40;

enum class Language { kGerman, kEnglish };

// Taken from the host on first use; tests set it.
void ChooseLanguage(Language language);

// The text of the two for the operator's language.
const char* Say(const char* german, const char* english);

std::string NoMemoryForParmsMessage();

// The one line (without line break) naming a key file that cannot be used;
// never its content. Empty when nothing is wrong.
std::string KeyMessage(const sysfile::KeyFile& keyFile);

// The Windows form of a key refusal: what the key file's owner or DACL
// allows (keyFile.acl), and the icacls command that keeps it to the caller.
std::string KeyAclMessage(const sysfile::KeyFile& keyFile);
std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict);

// zandorex-seal's warnings on a value it still seals (never the value):
// a UTF-8 byte order mark an editor put before it, a blank at its end
// (`echo value | zandorex-seal` in cmd keeps the one before the pipe).
std::string SealBomWarning();
std::string SealTrailingBlankWarning();

// The one line (without line break) refusing a ZANDOREX_TIMEOUT value.
std::string TimeoutMessage(const std::string& value);

// SQLSTATE, native error and message on one line.
std::string DiagnosticLine(const db::Diagnostic& diagnostic);

// The text as it may stand in a one-line message: control characters as '?'.
std::string Printable(std::string_view text);

// The lines (without line break) that say why a run found no connection
// data or no statement; /D prints them on standard error, zandorex-check on
// standard output. error is an errno value (0: not a regular file).
std::string SystemFileMessage(const std::string& path, int error);
// A system file saved as UTF-16, which no lookup can read.
std::string Utf16SystemFileMessage(const std::string& path);
std::string NoRecordMessage(const std::string& path, std::string_view name);
std::string DatabaseTooLongMessage(const std::string& path, std::size_t line);
// A decrypted value that cannot be what its record holds: sealed with another key.
std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line);
// --rekey refused: the current key decrypts these lines to what no record holds.
std::string RekeyKeyDoesNotFitMessage(const std::string& keyPath, const std::string& lines);
// workingDir: the folder the relative path is read from. For kNulByte and
// kLaterLine, the line refusing a statement that was read.
std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys, const std::string& workingDir);

// A connection that the driver refused without a diagnostic.
std::string ConnectRefusedMessage(std::string_view database);

// A run that ended with status, where no diagnostic said why: a stop, the
// outcome unknown, or a failure the driver gave no words for.
std::string StopMessage(int status);

// What SQLRowCount gave, for /D.
std::string RowCountMessage(long long rows);

// The lines (without line break) refusing a statement before it is sent,
// and those saying why its outcome is unknown. line: the number of the
// SQLnnn key whose comment runs over the lines after it.
std::string SwallowingCommentMessage(std::string_view section, std::size_t line);
// A literal, quoted identifier or /* */ comment that the text leaves open.
std::string OpenPieceMessage(std::string_view section, const statement::OpenPiece& open);
std::string MarkersInBatchMessage(std::size_t statements);
std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted);
std::string LostConnectionMessage();
std::string StoppedBatchMessage();

// zandorex-check's warning about a driver setting that logs what a
// connection sends. setting: CommLog, Debug or Trace; where: the file and
// section; fix: the setting that turns it off.
std::string DriverLoggingWarningLine(std::string_view setting, std::string_view where,
                                     std::string_view fix);

// The current directory as a message shows it; empty when unknown.
std::string WorkingDirectory();

}  // namespace app
