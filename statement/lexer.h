// Statement lexer: splits a statement text into code, string literals,
// quoted identifiers and comments, by the rules of the database that runs it.
//
// The text is read from its start. A piece that is not code begins where
// code holds one of its openers and runs to its closer:
//
//   Every dialect
//     '...'      string literal; '' inside stands for one quote
//     "..."      quoted identifier; "" inside stands for one quote
//     -- ...     comment to the end of the line (a line break, '\n' or '\r',
//                or the end of the text; the line break itself is code)
//     /* ... */  comment; the first */ ends it
//   SQLite (Dialect::kSqlite) adds
//     `...`      quoted identifier; `` inside stands for one backquote
//     [...]      quoted identifier; the first ] ends it
//   PostgreSQL (Dialect::kPostgres) adds, with standard_conforming_strings
//   on (the server's default), so that '...' knows no backslash
//     E'...'     string literal (e or E, not the end of a longer word): a
//                backslash takes the character after it, '' stands for one
//     $tag$...$tag$  string literal; the tag is empty or letters, digits
//                and '_', not starting with a digit, and the same tag ends
//                it; a '$' that ends a longer word opens none, nor does $1
//     /* ... */  nests: each /* inside needs its own */
//   MariaDB and MySQL (Dialect::kMysql), without ANSI_QUOTES or
//   NO_BACKSLASH_ESCAPES
//     '...'      a backslash takes the character after it, too
//     "..."      a string literal, with the same rules as '...'
//     `...`      quoted identifier; `` inside stands for one backquote
//     # ...      comment to the end of the line
//     -- ...     a comment only when the two dashes are followed by a blank,
//                a control character or the end of the text; "--x" is code
//     /*! ... */, /*M! ... */  code: the server runs what they hold
//
// A server can be set to read quotes otherwise (Quoting): PostgreSQL with
// standard_conforming_strings off takes a backslash in every '...' as in
// E'...'; MariaDB and MySQL with NO_BACKSLASH_ESCAPES know no backslash in
// '...' and "...", and with ANSI_QUOTES read "..." as a quoted identifier.
//
// Everything else is code. A literal, identifier or /* */ comment without
// its closer runs to the end of the text and is marked unterminated, so that
// a caller can refuse the text; only the last piece can be. A "--" or "#"
// comment needs no closer. Pieces are never empty, cover the text without
// gap or overlap, and no two code pieces are neighbours.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace statement {

enum class Dialect { kStandard, kSqlite, kPostgres, kMysql };

// The dialect for a driver's SQL_DBMS_NAME: "SQLite", "PostgreSQL",
// "MariaDB" or "MySQL", in any case; any other name gets kStandard.
Dialect DialectOfDbms(std::string_view dbmsName);

// How a server reads backslashes and double quotes.
struct Quoting {
    bool backslashEscapes =
        false;                // in '...' (and MySQL's "..."), a backslash takes the next character
    bool ansiQuotes = false;  // MySQL: "..." is a quoted identifier
    friend bool operator==(const Quoting&, const Quoting&) = default;
};

// The quotings a server of the dialect can be set to, its default first.
std::span<const Quoting> QuotingsOf(Dialect dialect);

enum class PieceKind { kCode, kString, kQuotedIdentifier, kLineComment, kBlockComment };

struct Piece {
    PieceKind kind = PieceKind::kCode;
    std::size_t begin = 0;  // offsets into the text: [begin, end)
    std::size_t end = 0;
    std::string_view text;  // the same characters
    bool unterminated = false;
};

// The pieces of text, in order; none for an empty text. The pieces' views
// point into text. Without a quoting, the dialect's default.
std::vector<Piece> Lex(std::string_view text, Dialect dialect);
std::vector<Piece> Lex(std::string_view text, Dialect dialect, Quoting quoting);

// A parameter's number, as a marker or a placeholder writes it.
inline constexpr std::size_t kParmDigits = 2;

// The number that the kParmDigits characters at text[at] give when they
// are all digits (0 for "00"); none otherwise, or when the text ends first.
std::optional<int> ParmNumberAt(std::string_view text, std::size_t at);

// A ":parm" marker and its number.
inline constexpr std::string_view kMarkerStem = ":parm";
inline constexpr std::size_t kMarkerSize = kMarkerStem.size() + kParmDigits;

// A ":parm" marker and its two digits, kMarkerSize characters from at.
struct Marker {
    std::size_t at = 0;
    int number = 0;  // 1 .. 99
};

// The markers that stand in code, in text order: ":parm" and two digits
// that are not "00", not followed by a further digit and not preceded by
// ':' (so that "::" casts stay). One inside a literal, a quoted identifier
// or a comment is text.
std::vector<Marker> FindMarkers(std::string_view text, Dialect dialect);
// The same under the reading of a session whose quoting is known.
std::vector<Marker> FindMarkers(std::string_view text, Dialect dialect, Quoting quoting);

// How many statements the text holds: a ';' in code ends one, and a part
// that holds nothing but blanks and comments (an empty part after the last
// ';' included) is none. A BEGIN ... END body counts each statement inside
// it, so the count errs high, never low.
std::size_t CountStatements(std::string_view text, Dialect dialect);
std::size_t CountStatements(std::string_view text, Dialect dialect, Quoting quoting);

// The highest count that any quoting of the dialect gives: the server may
// be set to any of them, and a count too low would call a batch one statement.
std::size_t CountStatementsAnyQuoting(std::string_view text, Dialect dialect);

// The text's first word, upper case, after blanks, comments and opening
// parentheses; empty when anything else comes first.
std::string FirstKeyword(std::string_view text, Dialect dialect);

// Whether the text is a definition (DDL) or another statement that
// PostgreSQL and MariaDB only parse when they prepare it, by its first
// keyword: anything but SELECT, INSERT, UPDATE, DELETE, MERGE, REPLACE, WITH
// and VALUES, which they analyse fully. No driver says which kind a text is.
bool IsDefinition(std::string_view text, Dialect dialect);

// For a statement joined from the lines of a statement file, where
// lineStarts[i] is the offset at which line i + 1's text begins (in
// ascending order): the number (1 for the first) of the first line whose
// "--" comment (or, for kMysql, '#' comment) runs over text of a later line;
// none when no comment does. A comment in the last line, or one that ends
// at a line break within its own line, swallows nothing. Meant for the text
// as read, before any parameter is put in.
std::optional<std::size_t> FindSwallowingComment(std::string_view joined,
                                                 std::span<const std::size_t> lineStarts,
                                                 Dialect dialect);
std::optional<std::size_t> FindSwallowingComment(std::string_view joined,
                                                 std::span<const std::size_t> lineStarts,
                                                 Dialect dialect, Quoting quoting);

// The lowest line that FindSwallowingComment gives under any quoting of
// the dialect.
std::optional<std::size_t> FindSwallowingCommentAnyQuoting(std::string_view joined,
                                                           std::span<const std::size_t> lineStarts,
                                                           Dialect dialect);

// A literal, quoted identifier or /* */ comment that the text leaves open.
struct OpenPiece {
    std::size_t line = 0;  // the number (from 1) of the line in which it opens
    PieceKind kind = PieceKind::kCode;
    bool dollarQuote = false;  // a PostgreSQL $tag$ literal
};

// The piece that the joined text (as FindSwallowingComment takes it) leaves
// open under the dialect's default quoting, or none. A "--" or "#" comment
// needs no closer and is never open. The default only: a text that a server
// of the default reads whole is never refused for a setting it may not have.
std::optional<OpenPiece> FindOpenPiece(std::string_view joined,
                                       std::span<const std::size_t> lineStarts, Dialect dialect);
// The same under the one reading of a session whose quoting is known.
std::optional<OpenPiece> FindOpenPiece(std::string_view joined,
                                       std::span<const std::size_t> lineStarts, Dialect dialect,
                                       Quoting quoting);

}  // namespace statement
