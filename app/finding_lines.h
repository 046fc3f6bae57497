// The lines of the set-up's findings: as a run prints them on standard
// error (with /D every one, else the first cause) and as zandorex-check
// reports them on standard output, with the check's own lines beside.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/setup.h"
#include "db/odbc.h"
#include "platform/file.h"
#include "statement/integrity.h"
#include "statement/lexer.h"
#include "statement/statement.h"

namespace app {

// A finding of the set-up as a run prints it on standard error (empty: the
// run says nothing of it) and as zandorex-check reports it.
std::string RunLine(const Finding& finding);
std::string CheckLine(const Finding& finding);
// zandorex-check: a $parm placeholder without its value, so not compiled.
std::string ParmWithoutValueLine(std::string_view placeholder);
// zandorex-check: a warning that the lookup of name takes the record at
// line used and never reaches the records at lines, which answer it too.
std::string ShadowedRecordsLine(std::string_view name, std::size_t used, const std::string& lines);
// zandorex-check: a warning for an argument (number from 1, shown as the
// check quotes it) that no $parm or :parm of the statement takes.
std::string UnusedArgumentLine(std::size_t number, std::string_view shown);
// zandorex-check without --connect, when the data source's database is not
// known and the databases it may be judge the text otherwise.
std::string DependsOnDatabaseLine(std::string_view shownDataSource);
// zandorex-check --connect: one statement that the driver would cut at ';'.
std::string SplitByDriverLine();
// zandorex-check's line for the database's verdict; markers: the values bound.
std::string VerdictLine(const db::Verdict& verdict, std::size_t markers);

// The lines (without line break) that say why a run found no connection
// data or no statement; /D prints them on standard error, zandorex-check on
// standard output. error is a host code (platform::LastSystemError; 0: not a regular file).
std::string SystemFileMessage(const std::string& path, int error);
// A system file saved as UTF-16, which no lookup can read.
std::string Utf16SystemFileMessage(const std::string& path);
// A system file that none of the four lookups finds a record in.
std::string NoRecordsMessage(const std::string& path);
// A system file or statement file that someone besides its owner and owning
// group may write, with the command that takes the right away.
std::string WritableByOthersMessage(bool statementFile, const std::string& path,
                                    const platform::ForeignWriter& writer);
std::string NoRecordMessage(const std::string& path, std::string_view name);
std::string DatabaseTooLongMessage(const std::string& path, std::size_t line);
// A decrypted value that cannot be what its record holds: sealed with another key.
std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line);
// A value text in lower-case hex: retyped, never sealed so.
std::string LowerCaseHexMessage(const std::string& path, std::string_view name, std::size_t line);
// zandorex-check: the key fits none of the values at lines.
std::string KeyDoesNotFitFileMessage(const std::string& path, const std::string& lines);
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
// IM002 for a data source whose Driver= names no installed driver: where
// drivers are set up.
std::string DriverNotInstalledMessage(std::string_view database, std::string_view driver,
                                      const db::Diagnostic& diagnostic);
// A name longer than ODBC allows, refused before the driver manager sees it.
std::string DataSourceNameTooLongMessage(std::string_view database);

// The lines (without line break) refusing a statement before it is sent.
// line: the number of the SQLnnn key whose comment runs over the lines after it.
std::string SwallowingCommentMessage(std::string_view section, std::size_t line);
// A literal, quoted identifier or /* */ comment that the text leaves open.
std::string OpenPieceMessage(std::string_view section, const statement::OpenPiece& open);
// unsure: what may make the count higher than the server's, named instead of the advice.
std::string MarkersInBatchMessage(std::size_t statements,
                                  statement::Unsure unsure = statement::Unsure::kNone);
// A line whose value stood in single quotes, which the reader takes off.
std::string QuotedLineMessage(std::string_view section, std::string_view key);
// A line comment inside a body that is code (a routine's, a DO block's).
std::string CommentInBodyMessage(std::string_view section, std::size_t line);
// A transaction that the text opens at line and never ends.
std::string OpenTransactionMessage(std::string_view section, std::size_t line);

// Where a driver setting stands: "FILE [SECTION]"; on Windows the
// registry key the ODBC administrator writes.
std::string DriverSettingPlace(std::string_view file, std::string_view section);
// zandorex-check's warning about a driver setting that logs what a
// connection sends. setting: CommLog, Debug or Trace; where: the file and
// section; fix: the setting that turns it off.
std::string DriverLoggingWarningLine(std::string_view setting, std::string_view where,
                                     std::string_view logFile, std::string_view fix);
// A setting that writes the password to logFile: the check fails and does
// not connect.
std::string DriverLoggingPasswordLine(std::string_view setting, std::string_view where,
                                      std::string_view logFile, std::string_view fix);

}  // namespace app
