// Statement assembly: the lines of one section of the statement file, and
// the parameters put into them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement/lexer.h"

namespace statement {

// Why a section gave no statement, or one that must not run.
enum class StatementProblem {
    kNone,
    kDbSysRefused,
    kNoFile,
    kNoSection,
    kNoFirstLine,
    // The text (if any) is not the one written; key names the line.
    kNulByte,    // a line of the section holds a NUL byte, which cuts it
    kLaterLine,  // the statement ended at a missing or empty key before this one
};

struct StatementRead {
    std::optional<std::string> text;  // nullopt when there is none
    // Where the text of SQL001, SQL002 ... begins in text, in that order.
    std::vector<std::size_t> lineStarts;
    std::string path;  // the file tried; empty when dbSys was refused
    StatementProblem problem = StatementProblem::kNone;
    int fileError = 0;  // kNoFile: the system's reason (a host code), 0 where unknown
    std::string key;    // kNulByte, kLaterLine: the key as the file writes it
    // The first line read whose value the reader took out of a pair of single
    // quotes, which were the statement's own; empty when none was.
    std::string singleQuotedKey;
    bool utf16 = false;  // the file is UTF-16, which this host's reader cannot read
};

// The statement of section in ./ZANDOREX.<dbSys>.INI: " " + SQL001 + " " +
// SQL002 ... up to the first empty or missing key. No text when there is
// none: no file, no section, no SQL001, or a dbSys holding '/' or '\'.
// With kNulByte or kLaterLine the text read so far stays, to be shown, but
// must not run: a line of the section holds a NUL byte, or a key SQLn (any
// number of digits) with a value and a number not below the key that ended
// the statement was never read.
StatementRead ReadStatement(std::string_view section, std::string_view dbSys);

// The statement file's name for a DB_SYSTEM value: ZANDOREX.<dbSys>.INI.
std::string StatementFileName(std::string_view dbSys);

// A "$parm" placeholder and its number.
inline constexpr std::string_view kPlaceholderStem = "$parm";
inline constexpr std::size_t kPlaceholderSize = kPlaceholderStem.size() + kParmDigits;

// Where a placeholder stands in statement; none when nowhere.
std::optional<std::size_t> FindPlaceholder(std::string_view statement);

// The key of statement line n (from 1): SQL001, SQL002, ..., SQL1000.
std::string LineKey(std::size_t n);

// For k = 1 .. 99 in order, puts parameter k as raw text in place of the
// first occurrence of "$parm" and k in two digits in the text as changed so
// far. Later parameters have no placeholder. Returns the 0-based indexes
// of the parameters put in, in order.
std::vector<std::size_t> ReplaceParms(std::string& statement, std::span<const std::string> parms);

// Makes each marker in code (FindMarkers: ":parm" and k in two digits, k =
// 1 .. 99) whose parameter k was given a '?', so that its value can travel
// as data. Returns, per '?' put in, in order, the 0-based index of its
// parameter. Markers without a parameter, and any inside a literal, a quoted
// identifier or a comment of the dialect, stay as written. The text is
// scanned once, as it stands after ReplaceParms: a $parm value is SQL text,
// so a marker that it holds is a marker like any other.
std::vector<std::size_t> BindMarkers(std::string& statement, std::span<const std::string> parms,
                                     Dialect dialect);
// The same under the reading of a session whose quoting is known.
std::vector<std::size_t> BindMarkers(std::string& statement, std::span<const std::string> parms,
                                     Dialect dialect, Quoting quoting);

}  // namespace statement
