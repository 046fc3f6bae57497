/*
 * Cuts SQL text into code, literals, quoted identifiers and comments, and answers questions about
 * the text from those pieces. Lex walks the text and asks PieceAt at each offset still in code
 * whether a piece opens there; PieceAt picks the rule for the character and finds the end, mostly
 * through the EndOf helpers and DollarQuoted. Marker search, statement count, first keyword and
 * the two line checks all start from Lex, so a new rule in PieceAt reaches all of them. Nothing is
 * kept between calls. Overloads without a quoting use the first entry of QuotingsOf, while the
 * AnyQuoting functions try each entry.
 */
#include "statement/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace statement {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What may follow MySQL's "--" for it to open a comment.
bool IsBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
}

// A character of a PostgreSQL word; bytes of multi-byte characters count.
bool IsWordChar(char c) {
    // std::isalnum is undefined for negative values, which a plain char may hold for bytes from
    // 0x80 up, hence the cast. The last test below relies on it too.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '$' || u >= 0x80;
}

// '$' counts as a word character but ends a dollar-quote tag, so it is taken out here; otherwise
// the tag scan in DollarQuoted would run over its own closing '$'.
bool IsTagChar(char c) {
    return c != '$' && IsWordChar(c);
}

// A remainder shorter than what compares unequal, so the end of the text needs no check of its
// own. at may equal text.size() but must not exceed it, or substr throws.
bool StartsWith(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

// Where what follows an opener at text[at] begins.
std::size_t After(std::size_t at, std::string_view opener) {
    return at + opener.size();
}

// Where a piece stops: end is one past its last character, closer included, so Lex can go on
// reading right there.
struct Span {
    std::size_t end;
    bool terminated;
};

// A quoted piece whose content starts at from: closer doubled stands for
// itself; with escapes a backslash takes the character after it.
Span EndOfQuoted(std::string_view text, std::size_t from, char closer, bool escapes) {
    // For 'it''s' with from = 1, the quote at 3 has a twin at 4 and both are skipped; the quote at
    // 6 has none, so the result is {7, true}.
    for (std::size_t i = from; i < text.size(); ++i) {
        // Tested before the closer, so that an escaped quote does not end the piece. A backslash
        // as the very last character moves i past the end, and the piece counts as unterminated.
        if (escapes && text[i] == '\\') {
            ++i;
        } else if (text[i] == closer) {
            if (i + 1 < text.size() && text[i + 1] == closer)
                ++i;
            else
                return {i + 1, true};
        }
    }
    return {text.size(), false};
}

Span EndOfLineComment(std::string_view text, std::size_t from) {
    // Without a line break find_first_of gives npos, the largest size_t, which min turns into the
    // end of the text.
    return {std::min(text.find_first_of("\r\n", from), text.size()), true};
}

Span EndOfBlockComment(std::string_view text, std::size_t from, bool nests) {
    int depth = 1;
    for (std::size_t i = from; i + 1 < text.size(); ++i) {
        if (text[i] == '*' && text[i + 1] == '/') {
            ++i;
            if (--depth == 0) return {i + 1, true};
        } else if (nests && text[i] == '/' && text[i + 1] == '*') {
            ++i;
            ++depth;
        }
    }
    return {text.size(), false};
}

// A PostgreSQL dollar quote opened at text[at] == '$', or none.
std::optional<Span> DollarQuoted(std::string_view text, std::size_t at) {
    // After a word character the '$' belongs to that word, as in a$b$, and opens nothing.
    if (at > 0 && IsWordChar(text[at - 1])) return std::nullopt;
    std::size_t close = After(at, "$");
    if (close < text.size() && IsDigit(text[close])) return std::nullopt;
    while (close < text.size() && IsTagChar(text[close])) ++close;
    if (close >= text.size() || text[close] != '$') return std::nullopt;
    // The tag keeps both of its '$', so a search for it passes over other dollar signs: in
    // $q$a$$b$q$ the "$$" does not match "$q$", which is found at 7, and the span ends at 10.
    const std::string_view tag = text.substr(at, close + 1 - at);
    const std::size_t found = text.find(tag, close + 1);
    if (found == std::string_view::npos) return Span{text.size(), false};
    return Span{found + tag.size(), true};
}

struct Opened {
    PieceKind kind;
    Span span;
};

// The piece other than code that opens at text[at], or none.
std::optional<Opened> PieceAt(std::string_view text, std::size_t at, Dialect dialect,
                              Quoting quoting) {
    const bool mysql = dialect == Dialect::kMysql;
    const bool postgres = dialect == Dialect::kPostgres;
    const std::string_view two = text.substr(at, 2);
    // At the last character next is '\0', which matches none of the second characters tested
    // below, so a lone '-', '/' or 'E' at the end stays code.
    const char next = two.size() == 2 ? two[1] : '\0';
    switch (text[at]) {
        case '\'':
            return Opened{PieceKind::kString,
                          EndOfQuoted(text, After(at, "'"), '\'', quoting.backslashEscapes)};
        case '"':
            // ansiQuotes has a say only for MySQL; the other dialects read "..." as an identifier
            // whatever the flag holds.
            if (mysql && !quoting.ansiQuotes) {
                return Opened{PieceKind::kString,
                              EndOfQuoted(text, After(at, "\""), '"', quoting.backslashEscapes)};
            }
            return Opened{PieceKind::kQuotedIdentifier,
                          EndOfQuoted(text, After(at, "\""), '"', false)};
        case '`':
            if (!mysql && dialect != Dialect::kSqlite) return std::nullopt;
            return Opened{PieceKind::kQuotedIdentifier,
                          EndOfQuoted(text, After(at, "`"), '`', false)};
        case '[': {
            if (dialect != Dialect::kSqlite) return std::nullopt;
            // Plain search for the first ']': unlike the quotes above, a doubled closer has no
            // special meaning here.
            const std::size_t close = text.find(']', After(at, "["));
            if (close == std::string_view::npos)
                return Opened{PieceKind::kQuotedIdentifier, {text.size(), false}};
            return Opened{PieceKind::kQuotedIdentifier, {close + 1, true}};
        }
        case '-': {
            if (next != '-') return std::nullopt;
            const std::size_t content = After(at, "--");
            // Refusing the pair moves Lex on by one character only, so the second dash is tried as
            // an opener again: in "--- x" the first dash is code and the comment starts at the
            // second.
            if (mysql && content < text.size() && !IsBlankOrControl(text[content]))
                return std::nullopt;
            return Opened{PieceKind::kLineComment, EndOfLineComment(text, content)};
        }
        case '#':
            if (!mysql) return std::nullopt;
            return Opened{PieceKind::kLineComment, EndOfLineComment(text, After(at, "#"))};
        case '/': {
            if (next != '*') return std::nullopt;
            const std::size_t content = After(at, "/*");
            // Returning none leaves the opener as code and lets Lex go on inside it, so quotes and
            // markers within are found as they are elsewhere.
            if (mysql && (StartsWith(text, content, "!") || StartsWith(text, content, "M!")))
                return std::nullopt;
            return Opened{PieceKind::kBlockComment, EndOfBlockComment(text, content, postgres)};
        }
        // The piece starts at the E, before its quote is reached; otherwise the quote would open a
        // string under quoting.backslashEscapes, which may be off. When the E ends a longer word,
        // that is what happens. Only the length of "E'" matters to After, so it serves for 'e' as
        // well.
        case 'E':
        case 'e':
            if (!postgres || next != '\'' || (at > 0 && IsWordChar(text[at - 1])))
                return std::nullopt;
            return Opened{PieceKind::kString, EndOfQuoted(text, After(at, "E'"), '\'', true)};
        case '$':
            if (!postgres) return std::nullopt;
            if (auto span = DollarQuoted(text, at)) return Opened{PieceKind::kString, *span};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The parameter number of a marker at text[at], or 0 when there is none.
int MarkerNumber(std::string_view text, std::size_t at) {
    if (!StartsWith(text, at, kMarkerStem)) return 0;
    // In "::parm01" the second colon would otherwise pass for the start of a marker.
    if (at > 0 && text[at - 1] == ':') return 0;
    const std::optional<int> number = ParmNumberAt(text, After(at, kMarkerStem));
    if (!number) return 0;
    // ":parm012" is no marker: ParmNumberAt has read 01, but a third digit follows. ":parm00"
    // needs no test, since its number 0 already means none.
    if (text.size() > at + kMarkerSize && IsDigit(text[at + kMarkerSize])) return 0;
    return *number;
}

}  // namespace

std::optional<int> ParmNumberAt(std::string_view text, std::size_t at) {
    // substr throws for an offset beyond the end; min makes that case an empty view, which the
    // length check then turns down.
    const std::string_view digits = text.substr(std::min(at, text.size()), kParmDigits);
    if (digits.size() != kParmDigits || !std::ranges::all_of(digits, IsDigit)) return std::nullopt;
    int number = 0;
    for (const char digit : digits) number = number * 10 + (digit - '0');
    return number;
}

Dialect DialectOfDbms(std::string_view dbmsName) {
    // std::ranges::equal also compares lengths, so a name with something added, such as a version,
    // does not match and falls through to kStandard.
    const auto is = [dbmsName](std::string_view name) {
        return std::ranges::equal(dbmsName, name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    if (is("SQLite")) return Dialect::kSqlite;
    if (is("PostgreSQL")) return Dialect::kPostgres;
    if (is("MariaDB") || is("MySQL")) return Dialect::kMysql;
    return Dialect::kStandard;
}

// The arrays are static because the returned span only points at them. None may become empty: the
// overloads without a quoting call front() unchecked.
std::span<const Quoting> QuotingsOf(Dialect dialect) {
    // The default first; MySQL's two modes go together in every way.
    static constexpr Quoting kPlain[] = {{false, false}};
    static constexpr Quoting kPostgres[] = {{false, false}, {true, false}};
    // Each pair is {backslashEscapes, ansiQuotes}, in the order of Quoting's fields.
    static constexpr Quoting kMysql[] = {
        {true, false}, {false, false}, {true, true}, {false, true}};
    switch (dialect) {
        case Dialect::kPostgres:
            return kPostgres;
        case Dialect::kMysql:
            return kMysql;
        case Dialect::kStandard:
        case Dialect::kSqlite:
            break;
    }
    return kPlain;
}

std::vector<Piece> Lex(std::string_view text, Dialect dialect) {
    return Lex(text, dialect, QuotingsOf(dialect).front());
}

// In the standard dialect, a'b'--c gives code [0, 1), a string [1, 4) and a line comment [4, 7).
// Openers are looked for in code only, so a quote inside a comment opens nothing.
std::vector<Piece> Lex(std::string_view text, Dialect dialect, Quoting quoting) {
    std::vector<Piece> pieces;
    const auto add = [&](PieceKind kind, std::size_t begin, std::size_t end, bool unterminated) {
        pieces.push_back({kind, begin, end, text.substr(begin, end - begin), unterminated});
    };
    std::size_t code = 0;  // where the code not yet added starts
    for (std::size_t at = 0; at < text.size();) {
        const auto opened = PieceAt(text, at, dialect, quoting);
        if (!opened) {
            ++at;
            continue;
        }
        // Skipped when two pieces touch or one starts the text, which keeps empty code pieces out.
        if (code < at) add(PieceKind::kCode, code, at, false);
        add(opened->kind, at, opened->span.end, !opened->span.terminated);
        // Moving both offsets past the piece keeps its inside from being scanned. The loop always
        // advances, since a span ends behind its opener.
        at = code = opened->span.end;
    }
    if (code < text.size()) add(PieceKind::kCode, code, text.size(), false);
    return pieces;
}

std::vector<Marker> FindMarkers(std::string_view text, Dialect dialect) {
    return FindMarkers(text, dialect, QuotingsOf(dialect).front());
}

std::vector<Marker> FindMarkers(std::string_view text, Dialect dialect, Quoting quoting) {
    std::vector<Marker> markers;
    for (const Piece& piece : Lex(text, dialect, quoting)) {
        if (piece.kind != PieceKind::kCode) continue;
        // Searches the whole text rather than piece.text, so at is an offset into the text, as
        // Marker needs, and MarkerNumber can see the character before it. npos is not below
        // piece.end, so it ends the loop too.
        for (std::size_t at = piece.begin; (at = text.find(':', at)) < piece.end; ++at) {
            // A later colon would have even less room, so the rest of the piece need not be
            // searched.
            if (at + kMarkerSize > piece.end) break;
            if (const int k = MarkerNumber(text, at); k != 0) markers.push_back({at, k});
        }
    }
    return markers;
}

std::size_t CountStatements(std::string_view text, Dialect dialect) {
    return CountStatements(text, dialect, QuotingsOf(dialect).front());
}

// "A; ;B" gives 2: the first ';' ends A, the second ends a blank part and adds nothing, and B is
// added by the return although no ';' follows it.
std::size_t CountStatements(std::string_view text, Dialect dialect, Quoting quoting) {
    std::size_t count = 0;
    bool holdsSomething = false;  // the part since the last ';'
    for (const Piece& piece : Lex(text, dialect, quoting)) {
        switch (piece.kind) {
            case PieceKind::kCode:
                for (const char c : piece.text) {
                    if (c == ';') {
                        if (holdsSomething) ++count;
                        holdsSomething = false;
                    } else if (!IsBlank(c)) {
                        holdsSomething = true;
                    }
                }
                break;
            case PieceKind::kString:
            case PieceKind::kQuotedIdentifier:
                // A literal or quoted identifier is content even when no code stands beside it.
                holdsSomething = true;
                break;
            // Comments leave holdsSomething as it was, so "A; -- done" stays at one statement.
            case PieceKind::kLineComment:
            case PieceKind::kBlockComment:
                break;
        }
    }
    return holdsSomething ? count + 1 : count;
}

std::size_t CountStatementsAnyQuoting(std::string_view text, Dialect dialect) {
    std::size_t most = 0;
    // The reading can change the count: '\';X' is one string when backslashes escape, but without
    // escapes the string ends at the second quote, its ';' is code, and the count is 2.
    for (const Quoting quoting : QuotingsOf(dialect))
        most = std::max(most, CountStatements(text, dialect, quoting));
    return most;
}

std::string FirstKeyword(std::string_view text, Dialect dialect) {
    for (const Piece& piece : Lex(text, dialect)) {
        if (piece.kind == PieceKind::kLineComment || piece.kind == PieceKind::kBlockComment)
            continue;
        // A literal or quoted identifier ahead of the first word means there is no keyword.
        if (piece.kind != PieceKind::kCode) return {};
        std::size_t at = 0;
        while (at < piece.text.size() && (IsBlank(piece.text[at]) || piece.text[at] == '(')) ++at;
        if (at == piece.text.size()) continue;
        std::string word;
        // Stops at the first character that is not a letter, so "SELECT*" gives SELECT, and text
        // starting with a digit or ';' gives an empty word.
        for (; at < piece.text.size() && IsLetter(piece.text[at]); ++at)
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(piece.text[at])));
        return word;
    }
    return {};
}

// An empty keyword is not in the list either, so empty text, or text that starts with something
// other than a word, counts as a definition.
bool IsDefinition(std::string_view text, Dialect dialect) {
    static constexpr std::array<std::string_view, 8> kAnalysed = {
        "SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE", "WITH", "VALUES"};
    return std::ranges::find(kAnalysed, FirstKeyword(text, dialect)) == kAnalysed.end();
}

std::optional<std::size_t> FindSwallowingComment(std::string_view joined,
                                                 std::span<const std::size_t> lineStarts,
                                                 Dialect dialect) {
    return FindSwallowingComment(joined, lineStarts, dialect, QuotingsOf(dialect).front());
}

std::optional<std::size_t> FindSwallowingComment(std::string_view joined,
                                                 std::span<const std::size_t> lineStarts,
                                                 Dialect dialect, Quoting quoting) {
    // With " SELECT 1 -- x FROM t" and lineStarts {1, 15}, the comment covers [10, 21). The next
    // start is 15, which lies inside it, so the result is 1.
    for (const Piece& piece : Lex(joined, dialect, quoting)) {
        if (piece.kind != PieceKind::kLineComment) continue;
        // The first line starting after the comment's start is the next one.
        const auto next = std::ranges::upper_bound(lineStarts, piece.begin);
        if (next == lineStarts.end()) return std::nullopt;  // the last line's: all later is its
        // The 0-based index of the next line equals the 1-based number of the line before it, the
        // one holding the comment, so nothing is added.
        if (*next < piece.end) return static_cast<std::size_t>(next - lineStarts.begin());
    }
    return std::nullopt;
}

std::optional<std::size_t> FindSwallowingCommentAnyQuoting(std::string_view joined,
                                                           std::span<const std::size_t> lineStarts,
                                                           Dialect dialect) {
    std::optional<std::size_t> first;
    for (const Quoting quoting : QuotingsOf(dialect)) {
        const auto line = FindSwallowingComment(joined, lineStarts, dialect, quoting);
        // A quoting that finds no comment must not hide a line found under another, so only actual
        // results are compared.
        if (line && (!first || *line < *first)) first = line;
    }
    return first;
}

std::optional<OpenPiece> FindOpenPiece(std::string_view joined,
                                       std::span<const std::size_t> lineStarts, Dialect dialect) {
    return FindOpenPiece(joined, lineStarts, dialect, QuotingsOf(dialect).front());
}

std::optional<OpenPiece> FindOpenPiece(std::string_view joined,
                                       std::span<const std::size_t> lineStarts, Dialect dialect,
                                       Quoting quoting) {
    const std::vector<Piece> pieces = Lex(joined, dialect, quoting);
    // An unterminated piece runs to the end of the text, so looking at the last piece is enough.
    // The empty check comes first because back() needs an element.
    if (pieces.empty() || !pieces.back().unterminated) return std::nullopt;
    const Piece& open = pieces.back();
    // The line whose text holds the opener: the last that starts at or before it.
    const auto after = std::ranges::upper_bound(lineStarts, open.begin);
    const auto line = static_cast<std::size_t>(after - lineStarts.begin());
    // line counts the starts at or before the opener, which is already the 1-based number; max
    // covers an opener ahead of the first start, or no starts at all. Of the pieces that can stay
    // open, only a dollar quote begins with '$', as an E string begins with its letter.
    return OpenPiece{std::max<std::size_t>(line, 1), open.kind, open.text.starts_with('$')};
}

}  // namespace statement
