// Every line the three programs print for operators, in the operator's
// language: the run's and the seal's lines on standard error, zandorex-check's
// report on standard output, the usages and the help texts. Each line's
// German and English text stand side by side in its function, so a new line
// is one function that calls Say for each piece; Say is called nowhere else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/setup.h"
#include "db/odbc.h"
#include "statement/statement.h"
#include "sysfile/key.h"

namespace app {

enum class Language { kGerman, kEnglish };

// Taken from the host on first use; tests set it.
void ChooseLanguage(Language language);

// The text of the two for the operator's language.
const char* Say(const char* german, const char* english);

std::string NoMemoryForParmsMessage();

// zandorex --help: the call, the files, the settings and the statuses in
// short, and where the manual is. keyFile: the key file read by default.
std::string HelpText(const std::string& keyFile);

// The one line (without line break) naming a key file that cannot be used;
// never its content. Empty when nothing is wrong.
std::string KeyMessage(const sysfile::KeyFile& keyFile);

// The key refusals that KeyMessage gives for a key file the group may
// write (with the chmod that fixes it), an empty key (with how to make one),
// and a setting in quotes (cmd's set keeps them).
std::string KeyGroupWritesMessage(const sysfile::KeyFile& keyFile);
std::string KeyEmptyMessage(const sysfile::KeyFile& keyFile);
std::string KeyQuotedSettingMessage(const sysfile::KeyFile& keyFile);

// The Windows form of a key refusal: what the key file's owner or DACL
// allows (keyFile.acl), and the icacls command that keeps it to the caller.
std::string KeyAclMessage(const sysfile::KeyFile& keyFile);
// An access mask as icacls shows it: "(RX)", "(R,W)", "(RX,WDAC)".
std::string IcaclsRights(std::uint32_t mask);
std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict);

// zandorex-seal's warnings on a value it still seals (never the value):
// a UTF-8 byte order mark an editor put before it, a blank at its end
// (`echo value | zandorex-seal` in cmd keeps the one before the pipe).
std::string SealBomWarning();
std::string SealTrailingBlankWarning();

// The one line (without line break) refusing a ZANDOREX_TIMEOUT value.
std::string TimeoutMessage(const std::string& value);
// The same for ZANDOREX_CONNECT_WAIT.
std::string ConnectWaitMessage(const std::string& value);

// SQLSTATE, native error and message on one line.
std::string DiagnosticLine(const db::Diagnostic& diagnostic);

// The text as it may stand in a one-line message: control characters as '?'.
std::string Printable(std::string_view text);

// The lines (without line break) that say why a run found no connection
// data or no statement; /D prints them on standard error, zandorex-check on
// standard output. error is a host code (platform::LastSystemError; 0: not a regular file).
std::string SystemFileMessage(const std::string& path, int error);
// A system file saved as UTF-16, which no lookup can read.
std::string Utf16SystemFileMessage(const std::string& path);
std::string NoRecordMessage(const std::string& path, std::string_view name);
std::string DatabaseTooLongMessage(const std::string& path, std::size_t line);
// A decrypted value that cannot be what its record holds: sealed with another key.
std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line);
// A value text in lower-case hex: retyped, never sealed so.
std::string LowerCaseHexMessage(const std::string& path, std::string_view name, std::size_t line);
// zandorex-check: the key fits none of the values at lines.
std::string KeyDoesNotFitFileMessage(const std::string& path, const std::string& lines);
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
// The folder a relative statement file is read from is named with it. For
// kNulByte and kLaterLine, the line refusing a statement that was read.
std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys);

// A connection that the driver refused without a diagnostic.
std::string ConnectRefusedMessage(std::string_view database);
// A connection the driver refused with a diagnostic; IM002 (no such data
// source) says where data sources are set up.
std::string ConnectFailedMessage(std::string_view database, const db::Diagnostic& diagnostic);
// A refusal after several tries under ZANDOREX_CONNECT_WAIT: how many, over how long.
std::string ConnectFailedAfterTriesMessage(std::string_view database,
                                           const db::Diagnostic& diagnostic, std::size_t tries,
                                           std::chrono::milliseconds spent);
// Under /D, a try refused as busy or not there yet, and the pause before the next.
std::string ConnectRetryMessage(std::string_view database, std::size_t tries,
                                const db::Diagnostic& diagnostic, std::chrono::milliseconds pause);
// A name longer than ODBC allows, refused before the driver manager sees it.
std::string DataSourceNameTooLongMessage(std::string_view database);
// A stop while the connect is under way.
std::string StopWhileConnectingMessage(int status);

// A run that ended with status, where no diagnostic said why: a stop, the
// outcome unknown, or a failure the driver gave no words for.
std::string StopMessage(int status);
// consoleEvents: in the words of the Windows console (see
// platform::StopsAreConsoleEvents), as the host above does by itself.
std::string StopMessage(int status, bool consoleEvents);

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
                                     std::string_view logFile, std::string_view fix);
// A setting that writes the password to logFile: the check fails and does
// not connect.
std::string DriverLoggingPasswordLine(std::string_view setting, std::string_view where,
                                      std::string_view logFile, std::string_view fix);

// A looked-up value as a line may show it: the password, and any value that
// equals it (a catch-all record may answer another lookup with it), as kMask.
const char* ShownValue(const sysfile::ConnectionValues& values, sysfile::RecordId id);

// The /D trace's closing line of a run that ended with status.
std::string TraceStatusLine(int status);

// zandorex's banner and usage for a wrong argument count, the line between
// them, and the line of a refused connection, all on standard output.
void PrintBanner(std::FILE* out);
void PrintUsage(std::FILE* out);
std::string WrongArgumentCountLine();
std::string ConnectStatusLine(int status);

// What --help or --version, as the only argument, prints on standard
// output: help() or the program's name and version; none for other calls.
std::optional<std::string> HelpOrVersion(int argc, const char* const* argv,
                                         std::string_view program, std::string (*help)());

// zandorex-check's usage.
std::string CheckUsage();

// zandorex-seal's usage and its lines on standard error.
std::string SealUsage();
std::string UnreadableInputMessage();
std::string UnwritableOutputMessage();
std::string SystemFileTooLargeMessage();  // for --rekey
std::string ValueTooLargeMessage(std::size_t maxBytes);
std::string ValueHoldsNulMessage();
std::string ResealedMessage(std::size_t count);
// lines: the lines named, as a list.
std::string UnchangedValuesMessage(std::size_t count, const std::string& lines);

// A finding of the set-up as a run prints it on standard error (empty: the
// run says nothing of it) and as zandorex-check reports it.
std::string RunLine(const Finding& finding);
std::string CheckLine(const Finding& finding);
// zandorex-check: a $parm placeholder without its value, so not compiled.
std::string ParmWithoutValueLine(std::string_view placeholder);
// zandorex-check's line for the database's verdict; markers: the values bound.
std::string VerdictLine(const db::Verdict& verdict, std::size_t markers);

}  // namespace app
