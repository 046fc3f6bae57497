/*
 * Checks the statement lexer and the functions beside it with tables of short SQL texts, each row
 * stating what one of four dialects makes of its text. Pieces from Lex go to ExpectPieces, which
 * first has ExpectWellFormed check that they tile the text and then compares them with the row.
 * Tests whose answer is a line number pass their lines through Join first, since those functions
 * take the joined text together with the offsets where its lines begin. The same text often stands
 * under two dialects or quotings with different results, so a change to one reading shows up
 * beside the others. The tests share constants and helpers but no changing state, so they can run
 * in any order.
 */
#include "statement/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/statement/joined.h"

namespace {

using statement::Dialect;
using statement::PieceKind;

constexpr Dialect kStandard = Dialect::kStandard;
constexpr Dialect kSqlite = Dialect::kSqlite;
constexpr Dialect kPostgres = Dialect::kPostgres;
constexpr Dialect kMysql = Dialect::kMysql;
// The random test loops over this list, so a dialect added to the enum must be added here by hand
// to be covered there.
constexpr Dialect kAllDialects[] = {kStandard, kSqlite, kPostgres, kMysql};

// One letter per kind lets a row read as the sequence of its pieces. The kind follows the meaning,
// not the character: a PostgreSQL dollar quote is S, and so is a double-quoted text in MySQL's
// default reading, where the other dialects have Q.
constexpr PieceKind C = PieceKind::kCode;
constexpr PieceKind S = PieceKind::kString;
constexpr PieceKind Q = PieceKind::kQuotedIdentifier;
constexpr PieceKind L = PieceKind::kLineComment;
constexpr PieceKind B = PieceKind::kBlockComment;

// One piece as a table row states it. The offsets are left out because the tiling check and the
// texts in order already fix them.
struct Expected {
    PieceKind kind;
    // Holds the delimiters as well, such as both quotes or the whole $fn$ tag, and for a line
    // comment not the line break that ends it. It views a string literal, which outlives the
    // table.
    std::string_view text;
    // The default lets a row name this just for a piece that is still open when the text ends.
    bool unterminated = false;
};

// What holds for the pieces of any text: they tile it, no code piece
// follows another, and only the last may be unterminated.
void ExpectWellFormed(std::string_view text, const std::vector<statement::Piece>& pieces,
                      const std::string& name) {
    // The end of the piece before, which is where the next one must begin; a gap or an overlap
    // shows as a difference from it.
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        // A failed ASSERT leaves this helper but not its caller, which carries on; the random test
        // asks HasFatalFailure for that reason.
        ASSERT_EQ(p.begin, at) << name << ", piece " << i;
        // No piece may be empty. Empty text must therefore give no pieces at all: the loop is
        // skipped and the last check compares 0 with 0.
        ASSERT_LT(p.begin, p.end) << name << ", piece " << i;
        EXPECT_EQ(p.text, text.substr(p.begin, p.end - p.begin)) << name << ", piece " << i;
        // Compares addresses, not characters: the piece must view the caller's own text at its
        // offset. A copy with equal content would pass the check before this one and fail here.
        EXPECT_EQ(p.text.data(), text.data() + p.begin) << name << ", piece " << i;
        if (i > 0 && p.kind == PieceKind::kCode) {
            // Neighbouring code must come as one piece. In MySQL "a --x" is a single piece, not "a
            // " and "--x", although the lexer has to look at the dashes to decide. Pieces of other
            // kinds may touch, as two comments in a row do.
            EXPECT_NE(pieces[i - 1].kind, PieceKind::kCode) << name << ", piece " << i;
        }
        if (p.unterminated) {
            // An open piece runs to the end of the text, so nothing can come after it.
            EXPECT_EQ(i + 1, pieces.size()) << name << ", piece " << i;
        }
        at = p.end;
    }
    // Catches a tail that no piece covers, which the checks inside the loop cannot see.
    EXPECT_EQ(at, text.size()) << name;
}

// The pieces of text, well formed and as expected.
void ExpectPieces(std::string_view text, const std::vector<statement::Piece>& pieces,
                  const std::vector<Expected>& expected, const std::string& name) {
    ExpectWellFormed(text, pieces, name);
    // Fatal, because the loop indexes expected by the position in pieces and would read past its
    // end if the lexer gave more pieces than the row has.
    ASSERT_EQ(pieces.size(), expected.size()) << name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].kind, expected[i].kind) << name << ", piece " << i;
        EXPECT_EQ(pieces[i].text, expected[i].text) << name << ", piece " << i;
        EXPECT_EQ(pieces[i].unterminated, expected[i].unterminated) << name << ", piece " << i;
    }
}

// Each row holds one rule, and the backslashes are doubled for C++ only. E'it\'s' shows how far
// dialects part: PostgreSQL reads one string, while the standard rules give the code E, the string
// 'it\' closed by the quote after the backslash, the code s, and a last quote that opens a string
// with no end.
TEST(Lex, PiecesByDialect) {
    const struct {
        const char* name;
        Dialect dialect;
        std::string_view text;
        std::vector<Expected> pieces;
    } cases[] = {
        {"empty", kStandard, "", {}},
        {"code only", kStandard, "UPDATE t SET a = 1", {{C, "UPDATE t SET a = 1"}}},

        // The standard rules.
        {"doubled quote", kStandard, "a = 'it''s' b", {{C, "a = "}, {S, "'it''s'"}, {C, " b"}}},
        {"backslash is a character", kStandard, "'a\\' b", {{S, "'a\\'"}, {C, " b"}}},
        {"quoted identifier", kStandard, "\"a\"\"b\".c", {{Q, "\"a\"\"b\""}, {C, ".c"}}},
        {"line comment ends at the line break",
         kStandard,
         "a -- b\nc",
         {{C, "a "}, {L, "-- b"}, {C, "\nc"}}},
        {"line comment at the end", kStandard, "a --", {{C, "a "}, {L, "--"}}},
        {"block comments do not nest",
         kStandard,
         "/* a /* b */ c */",
         {{B, "/* a /* b */"}, {C, " c */"}}},
        {"quotes in a comment",
         kStandard,
         "/* it's */ 'x'",
         {{B, "/* it's */"}, {C, " "}, {S, "'x'"}}},
        {"no backquote, bracket, hash or dollar",
         kStandard,
         "`a` [b] #c $$d$$",
         {{C, "`a` [b] #c $$d$$"}}},
        {"E is a word",
         kStandard,
         "E'it\\'s'",
         {{C, "E"}, {S, "'it\\'"}, {C, "s"}, {S, "'", true}}},
        {"unterminated string", kStandard, "a = 'b", {{C, "a = "}, {S, "'b", true}}},
        {"unterminated identifier", kStandard, "\"b", {{Q, "\"b", true}}},
        {"unterminated comment", kStandard, "a /* b", {{C, "a "}, {B, "/* b", true}}},
        {"a lone slash or dash", kStandard, "a/b-c*/d", {{C, "a/b-c*/d"}}},

        // SQLite.
        {"backquote and brackets",
         kSqlite,
         "`a``b` [c d] \"e\" 'f'",
         {{Q, "`a``b`"}, {C, " "}, {Q, "[c d]"}, {C, " "}, {Q, "\"e\""}, {C, " "}, {S, "'f'"}}},
        {"the first bracket ends it", kSqlite, "[a]]", {{Q, "[a]"}, {C, "]"}}},
        {"quotes inside brackets", kSqlite, "[it's] x", {{Q, "[it's]"}, {C, " x"}}},
        {"no backslash escape", kSqlite, "'a\\' b", {{S, "'a\\'"}, {C, " b"}}},
        {"no nesting", kSqlite, "/* /* */ x */", {{B, "/* /* */"}, {C, " x */"}}},
        {"hash and dollar are code", kSqlite, "#a $$b$$", {{C, "#a $$b$$"}}},
        {"unterminated bracket", kSqlite, "a [b", {{C, "a "}, {Q, "[b", true}}},
        {"unterminated backquote", kSqlite, "`a``", {{Q, "`a``", true}}},

        // PostgreSQL.
        {"E string with backslash", kPostgres, "E'it\\'s' x", {{S, "E'it\\'s'"}, {C, " x"}}},
        {"e string, escaped backslash", kPostgres, "e'\\\\' x", {{S, "e'\\\\'"}, {C, " x"}}},
        {"E string, doubled quote", kPostgres, "E'a''b'", {{S, "E'a''b'"}}},
        {"E at the end of a word", kPostgres, "somE'x\\'", {{C, "somE"}, {S, "'x\\'"}}},
        {"plain string, no backslash escape", kPostgres, "'a\\' b", {{S, "'a\\'"}, {C, " b"}}},
        {"dollar quote without tag",
         kPostgres,
         "$$ it's -- $$ x",
         {{S, "$$ it's -- $$"}, {C, " x"}}},
        {"dollar quote with tag",
         kPostgres,
         "AS $fn$ a $$ b $fn$;",
         {{C, "AS "}, {S, "$fn$ a $$ b $fn$"}, {C, ";"}}},
        {"the tag's case matters", kPostgres, "$a$ $A$ $a$", {{S, "$a$ $A$ $a$"}}},
        {"positional parameter", kPostgres, "id = $1 OR id = $2$", {{C, "id = $1 OR id = $2$"}}},
        {"a dollar in a word", kPostgres, "x$y$ 1 $z", {{C, "x$y$ 1 $z"}}},
        {"tag of word characters", kPostgres, "$a_1$x$a_1$", {{S, "$a_1$x$a_1$"}}},
        {"unterminated dollar quote", kPostgres, "a $q$ b $$", {{C, "a "}, {S, "$q$ b $$", true}}},
        {"nested comments",
         kPostgres,
         "/* a /* b */ c */ d",
         {{B, "/* a /* b */ c */"}, {C, " d"}}},
        {"nested, one closer short", kPostgres, "/* a /* b */ c", {{B, "/* a /* b */ c", true}}},
        {"slash star slash", kPostgres, "/*/ x */ y", {{B, "/*/ x */"}, {C, " y"}}},
        {"arrays, casts and hash are code", kPostgres, "a[1]::int #> b", {{C, "a[1]::int #> b"}}},
        {"backquote is code", kPostgres, "`a'b'", {{C, "`a"}, {S, "'b'"}}},

        // MariaDB and MySQL.
        {"backslash escapes a quote", kMysql, "'it\\'s' x", {{S, "'it\\'s'"}, {C, " x"}}},
        {"doubled quote", kMysql, "'a''b'", {{S, "'a''b'"}}},
        {"double quotes are a string",
         kMysql,
         "\"say \\\"hi\\\"\" x",
         {{S, "\"say \\\"hi\\\"\""}, {C, " x"}}},
        {"backquote, no backslash escape", kMysql, "`a\\` x", {{Q, "`a\\`"}, {C, " x"}}},
        {"dashes and a letter are code", kMysql, "a --x", {{C, "a --x"}}},
        {"dashes and a blank", kMysql, "a -- x", {{C, "a "}, {L, "-- x"}}},
        {"dashes and a tab", kMysql, "a --\tx", {{C, "a "}, {L, "--\tx"}}},
        {"dashes at the end", kMysql, "a --", {{C, "a "}, {L, "--"}}},
        {"hash comment", kMysql, "a #x\nb", {{C, "a "}, {L, "#x"}, {C, "\nb"}}},
        {"executable comments are code",
         kMysql,
         "/*! STRAIGHT_JOIN */ x /*M!100100 y */",
         {{C, "/*! STRAIGHT_JOIN */ x /*M!100100 y */"}}},
        {"plain comment",
         kMysql,
         "/*+ hint */ /* a /* b */ c */",
         {{B, "/*+ hint */"}, {C, " "}, {B, "/* a /* b */"}, {C, " c */"}}},
        {"no E string, dollar quote or bracket",
         kMysql,
         "E'x' $$y$$ [z]",
         {{C, "E"}, {S, "'x'"}, {C, " $$y$$ [z]"}}},
        {"the escaped closer leaves it open",
         kMysql,
         "a = 'b\\'",
         {{C, "a = "}, {S, "'b\\'", true}}},
        {"backslash at the very end", kMysql, "\"b\\", {{S, "\"b\\", true}}},
    };
    for (const auto& c : cases) {
        // Without a quoting argument Lex takes the dialect's default: a backslash escapes in MySQL
        // strings but not in plain PostgreSQL ones. The other settings have their own test further
        // down.
        const auto pieces = statement::Lex(c.text, c.dialect);
        ExpectPieces(c.text, pieces, c.pieces, c.name);
    }
}

// Random texts of the characters that open and close pieces: whatever the
// mix, the pieces tile the text and markers are found only in code.
TEST(Lex, AnyTextIsWellFormed) {
    constexpr std::string_view kAlphabet = "'\"`[]-#/*!M$Eex_1\\ \n;:parm01";
    // The seed is fixed and the numbers are reduced with % rather than a standard distribution,
    // whose results may differ between libraries. So each run draws the same texts, and a failure
    // can be repeated.
    std::mt19937 random(20261219);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 23, so empty text is among them. Short texts make it likely that a
        // piece is still open at the end.
        std::string text(random() % 24, ' ');
        for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
        for (const Dialect dialect : kAllDialects) {
            // Tiling must hold under every quoting of the dialect, not just the default. The text
            // itself serves as the name, so a failure prints the input that caused it.
            for (const statement::Quoting quoting : statement::QuotingsOf(dialect))
                ExpectWellFormed(text, statement::Lex(text, dialect, quoting), "'" + text + "'");
            // FindMarkers is called without a quoting, so its results are held against the pieces
            // of the default reading.
            const auto pieces = statement::Lex(text, dialect);
            for (const auto& m : statement::FindMarkers(text, dialect)) {
                // Set if a single code piece covers the whole marker, from its colon to its last
                // digit. One piece is enough to ask for, since code pieces never touch in
                // well-formed output.
                bool inCode = false;
                for (const auto& p : pieces)
                    inCode |= p.kind == PieceKind::kCode && p.begin <= m.at &&
                              m.at + statement::kMarkerSize <= p.end;
                EXPECT_TRUE(inCode) << "'" << text << "' at " << m.at;
            }
        }
        // Stops at the first round with a fatal failure, as one broken rule would otherwise fill
        // the log with thousands of rounds. Failed EXPECTs alone do not stop it.
        if (HasFatalFailure()) return;
    }
}

// Case is ignored but the whole name must match: "sqlite" is found, "SQLite3" is not. Unknown
// names and the empty one fall back to the standard rules, and MariaDB and MySQL share one
// dialect.
TEST(Lex, DialectOfDbms) {
    const struct {
        std::string_view name;
        Dialect dialect;
    } cases[] = {
        {"SQLite", kSqlite},       {"sqlite", kSqlite},
        {"PostgreSQL", kPostgres}, {"POSTGRESQL", kPostgres},
        {"MariaDB", kMysql},       {"MySQL", kMysql},
        {"", kStandard},           {"Oracle", kStandard},
        {"SQLite3", kStandard},    {"Microsoft SQL Server", kStandard},
    };
    for (const auto& c : cases) EXPECT_EQ(statement::DialectOfDbms(c.name), c.dialect) << c.name;
}

// A marker is :parm in lower case and two digits from 01 to 99, outside strings, quoted
// identifiers and comments. A further colon before it makes it a cast, and a third digit after it
// rules it out, so ":parm011" gives nothing, not marker 1. Letters around it do no harm:
// "x:parm01y" gives 1. MySQL's executable comments are code, so markers inside them count.
TEST(FindMarkers, OnlyInCode) {
    const struct {
        const char* name;
        Dialect dialect;
        std::string_view text;
        // The markers' numbers in the order they stand in the text; empty if none may be found.
        std::vector<int> numbers;
    } cases[] = {
        {"in code", kStandard, "a = :parm01 AND b = :parm02", {1, 2}},
        {"in a string", kStandard, "s = 'note :parm01' WHERE id = :parm02", {2}},
        {"in a quoted identifier", kStandard, "\":parm01\" = :parm02", {2}},
        {"in a line comment", kStandard, "a -- :parm01\n= :parm02", {2}},
        {"in a block comment", kStandard, "/* old id :parm01 */ :parm02", {2}},
        {"a line comment runs to the end", kStandard, "a = :parm01 -- :parm02", {1}},
        {"standard strings know no backslash", kStandard, "'\\' :parm01' :parm02", {1}},
        {"standard comments do not nest", kStandard, "/* /* */ :parm01 */ :parm02", {1, 2}},
        {"in brackets", kSqlite, "[:parm01] = :parm02", {2}},
        {"in backquotes", kSqlite, "`:parm01` = :parm02", {2}},
        {"in an E string", kPostgres, "E'\\' :parm01' = :parm02", {2}},
        {"in a dollar quote", kPostgres, "$$ :parm01 $$ = :parm02", {2}},
        {"in a tagged dollar quote", kPostgres, "$f$ ' :parm01 $f$ = :parm02", {2}},
        {"in a nested comment", kPostgres, "/* /* */ :parm01 */ :parm02", {2}},
        {"after a positional parameter", kPostgres, "$1 = :parm01", {1}},
        {"behind an escaped quote", kMysql, "'\\' :parm01' = :parm02", {2}},
        {"in a double-quoted string", kMysql, "\":parm01\" = :parm02", {2}},
        {"in backquotes", kMysql, "`:parm01` = :parm02", {2}},
        {"in a hash comment", kMysql, "# :parm01\n:parm02", {2}},
        {"dashes without a blank", kMysql, "a --:parm01", {1}},
        {"in an executable comment", kMysql, "/*! :parm01 */ :parm02", {1, 2}},
        {"hash elsewhere is code", kPostgres, "a #:parm01", {1}},
        // The marker's own rules stay as they are.
        {"a cast stays", kPostgres, "a::parm01 b:::parm02", {}},
        {"a third digit", kStandard, ":parm011 :parm1 :parm00 :parm0", {}},
        {"ninety-nine", kStandard, ":parm99", {99}},
        {"after a word", kStandard, "x:parm01y", {1}},
        {"right before a string", kStandard, ":parm01'x' :parm02", {1, 2}},
        {"case matters", kStandard, ":PARM01 :Parm01 $parm01", {}},
    };
    for (const auto& c : cases) {
        const auto markers = statement::FindMarkers(c.text, c.dialect);
        std::vector<int> numbers;
        for (const auto& m : markers) {
            numbers.push_back(m.number);
            // Ties the offset to the number: at must point to the colon, which puts the two digits
            // 5 characters further on. With a wrong offset the number alone could still look
            // right.
            EXPECT_EQ(c.text.substr(m.at, 5), ":parm") << c.name;
            EXPECT_EQ(std::stoi(std::string(c.text.substr(m.at + 5, 2))), m.number) << c.name;
        }
        // Comparing whole vectors checks order and count too, so a marker found twice or one too
        // many fails as well.
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

TEST(CountStatements, SemicolonsInCode) {
    const struct {
        const char* name;
        Dialect dialect;
        std::string_view text;
        std::size_t count;
    } cases[] = {
        {"empty", kStandard, "", 0},
        {"blanks", kStandard, " \t\n", 0},
        {"only a comment", kStandard, " -- x", 0},
        {"only semicolons", kStandard, " ; ;", 0},
        {"one", kStandard, " UPDATE t SET a = 1", 1},
        {"one with a trailing semicolon", kStandard, " UPDATE t SET a = 1;\n", 1},
        {"two", kStandard, " UPDATE t SET a = 1; UPDATE t SET a = 2", 2},
        {"empty parts between", kStandard, "a; ;  ; b;", 2},
        {"a comment after the last", kStandard, "a; -- done", 1},
        {"a comment between", kStandard, "a; /* x */ ; b", 2},
        {"in a string", kStandard, "s = 'x;y'", 1},
        {"in a quoted identifier", kStandard, "\"a;b\" = 1", 1},
        {"in a block comment", kStandard, "a /* ; */ b", 1},
        {"in a line comment", kStandard, "a -- x; b", 1},
        {"a literal is something", kStandard, "a; 'b'", 2},
        {"unterminated after a semicolon", kStandard, "a; 'b", 2},
        {"in brackets", kSqlite, "[a;b] = 1", 1},
        {"in a dollar quote", kPostgres, "DO $$ BEGIN UPDATE t SET a = 1; END $$; SELECT 1", 2},
        {"in an E string", kPostgres, "E'\\';' ; b", 2},
        {"a COMMIT between", kPostgres, "UPDATE t SET a = 1; COMMIT; SELECT pg_sleep(3)", 3},
        {"in a hash comment", kMysql, "a # ;\n", 1},
        {"dashes without a blank", kMysql, "a --; b", 2},
        {"the same dashes elsewhere", kStandard, "a --; b", 1},
        {"behind an escaped quote", kMysql, "'\\';' ; b", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statement::CountStatements(c.text, c.dialect), c.count) << c.name;
}

// The first keyword is read past the comments of the text's own dialect
// only: a comment the server reads as code must not hide what follows it.
TEST(IsDefinition, ByTheFirstKeywordAsTheDialectReadsIt) {
    struct Case {
        Dialect dialect;
        std::string_view text;
        std::string_view keyword;  // upper case
        // Also true where no keyword is found, as for empty text or one that begins with a
        // literal.
        bool definition;
    };
    const Case cases[] = {
        {kStandard, " UPDATE t SET a = 1", "UPDATE", false},
        {kStandard, "select 1", "SELECT", false},
        {kStandard, " CREATE TABLE t (a INT)", "CREATE", true},
        {kStandard, "", "", true},
        {kStandard, " \t\r\n(( SELECT 1))", "SELECT", false},
        {kStandard, "-- x\r\n/* y */ WITH a AS (SELECT 1) SELECT 1", "WITH", false},
        {kStandard, "INSERT/**/INTO t", "INSERT", false},
        {kStandard, "DELETE FROM t", "DELETE", false},
        {kStandard, "MERGE INTO t", "MERGE", false},
        {kMysql, "REPLACE INTO t VALUES (1)", "REPLACE", false},
        {kPostgres, "VALUES (1)", "VALUES", false},
        // Anything but a word first is no keyword.
        {kStandard, "'x'", "", true},
        {kSqlite, "[t]", "", true},
        {kStandard, "/* UPDATE", "", true},
        {kSqlite, "EXPLAIN QUERY PLAN SELECT 1", "EXPLAIN", true},
        // Each dialect's comments, and only its own.
        {kPostgres, "/* /* */ DROP */ UPDATE t", "UPDATE", false},
        {kSqlite, "/* /* */ DROP */ UPDATE t", "DROP", true},
        {kMysql, "# DROP\nUPDATE t", "UPDATE", false},
        {kPostgres, "# DROP\nUPDATE t", "", true},
        {kMysql, "--x\nUPDATE t", "", true},
        {kMysql, "/*! DROP TABLE t */ UPDATE t", "", true},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the text labels a failure. Lower-case input must come back in
        // upper case, as "select 1" does.
        EXPECT_EQ(statement::FirstKeyword(c.text, c.dialect), c.keyword) << c.text;
        EXPECT_EQ(statement::IsDefinition(c.text, c.dialect), c.definition) << c.text;
    }
}

TEST(FindSwallowingComment, NamesTheLine) {
    const struct {
        const char* name;
        Dialect dialect;
        std::vector<std::string_view> lines;
        // Counted from 1. Empty if no comment reaches into a later line.
        std::optional<std::size_t> line;
    } cases[] = {
        {"swallows the WHERE",
         kStandard,
         {"UPDATE t SET s = 'dash' -- mark as done", "WHERE id = $parm01"},
         1},
        {"in a middle line", kSqlite, {"UPDATE t", "SET s = 1 -- x", "WHERE id = 1"}, 2},
        {"the first of two", kPostgres, {"a -- x", "b -- y", "c"}, 1},
        {"in the last line", kStandard, {"UPDATE t SET s = 1", "WHERE id = 1 -- last"}, {}},
        {"a single line", kStandard, {"UPDATE t -- x"}, {}},
        {"no comment", kStandard, {"UPDATE t SET s = 1", "WHERE id = 1"}, {}},
        {"in a literal", kStandard, {"UPDATE t SET s = '-- no'", "WHERE id = 1"}, {}},
        {"in a block comment", kStandard, {"UPDATE t /* -- no */", "WHERE id = 1"}, {}},
        {"a literal over two lines", kStandard, {"UPDATE t SET s = 'a", "-- b' WHERE id = 1"}, {}},
        {"ends within its line", kStandard, {"a -- x\nb", "c"}, {}},
        {"in a dollar quote", kPostgres, {"SELECT $$ -- $$", "FROM t"}, {}},
        {"hash", kMysql, {"UPDATE t SET s = 1 # x", "WHERE id = 1"}, 1},
        {"hash elsewhere is code", kPostgres, {"UPDATE t SET s = 1 # x", "WHERE id = 1"}, {}},
        {"dashes and a digit", kMysql, {"UPDATE t SET a = 1 --1", "WHERE id = 1"}, {}},
        {"the same dashes elsewhere", kStandard, {"UPDATE t SET a = 1 --1", "WHERE id = 1"}, 1},
        {"dashes at the line's end, then the joining blank",
         kMysql,
         {"UPDATE t SET a = 1 --", "WHERE id = 1"},
         1},
    };
    for (const auto& c : cases) {
        // The joining blank can itself make a comment: a MySQL line ending in "--" has no blank
        // after the dashes until Join adds one.
        const Joined j = Join(c.lines);
        EXPECT_EQ(statement::FindSwallowingComment(j.text, j.lineStarts, c.dialect), c.line)
            << c.name;
    }
}

// Each quoting a server can be set to, per dialect, the default first.
TEST(Quoting, ReadingsPerDialectAndMode) {
    using statement::Quoting;
    EXPECT_EQ(statement::QuotingsOf(kStandard).size(), 1u);
    EXPECT_EQ(statement::QuotingsOf(kSqlite).size(), 1u);
    // The first flag says whether a backslash escapes inside plain strings, the second whether
    // MySQL reads double quotes as identifiers. For MySQL, backslash is thus the default, plain is
    // NO_BACKSLASH_ESCAPES, backslashAnsi is ANSI_QUOTES, and ansi is both modes together.
    // PostgreSQL's double quotes enclose identifiers even with the second flag off.
    const Quoting plain{false, false}, backslash{true, false}, ansi{false, true},
        backslashAnsi{true, true};
    // The text 'a\' b' shows the first flag. With it on, the escaped quote stays inside and all is
    // one string; with it off, the string ends after the backslash, b is code, and the last quote
    // opens a string that never closes. PostgreSQL's E strings, dollar quotes and identifiers must
    // come out the same whichever way it is set.
    const struct {
        const char* name;
        Dialect dialect;
        Quoting quoting;
        std::string_view text;
        std::vector<Expected> pieces;
    } cases[] = {
        // PostgreSQL: standard_conforming_strings on, then off.
        {"pg default", kPostgres, plain, "'a\\' b'", {{S, "'a\\'"}, {C, " b"}, {S, "'", true}}},
        {"pg scs off", kPostgres, backslash, "'a\\' b'", {{S, "'a\\' b'"}}},
        {"pg scs off, doubled quote",
         kPostgres,
         backslash,
         "'it''s' x",
         {{S, "'it''s'"}, {C, " x"}}},
        {"pg scs off leaves E'' as is",
         kPostgres,
         backslash,
         "E'\\'' x",
         {{S, "E'\\''"}, {C, " x"}}},
        {"pg scs off, identifiers know no backslash",
         kPostgres,
         backslash,
         "\"a\\\" b",
         {{Q, "\"a\\\""}, {C, " b"}}},
        {"pg scs off, dollar quotes stay",
         kPostgres,
         backslash,
         "$$\\$$ x",
         {{S, "$$\\$$"}, {C, " x"}}},
        // MariaDB and MySQL: default, NO_BACKSLASH_ESCAPES, ANSI_QUOTES, both.
        {"mysql default",
         kMysql,
         backslash,
         "'a\\' b' \"c\\\" d\"",
         {{S, "'a\\' b'"}, {C, " "}, {S, "\"c\\\" d\""}}},
        {"mysql no backslash escapes",
         kMysql,
         plain,
         "'a\\' b' \"c\\\" d\"",
         {{S, "'a\\'"}, {C, " b"}, {S, "' \"c\\\" d\"", true}}},
        {"mysql ansi quotes",
         kMysql,
         backslashAnsi,
         "\"a\\\" b' c'",
         {{Q, "\"a\\\""}, {C, " b"}, {S, "' c'"}}},
        {"mysql ansi quotes, doubled",
         kMysql,
         backslashAnsi,
         "\"a\"\"b\" x",
         {{Q, "\"a\"\"b\""}, {C, " x"}}},
        {"mysql both",
         kMysql,
         ansi,
         "'a\\' \"b\\\" c",
         {{S, "'a\\'"}, {C, " "}, {Q, "\"b\\\""}, {C, " c"}}},
        // The quotings change nothing but backslashes and double quotes.
        {"sqlite",
         kSqlite,
         plain,
         "'a\\' [b\\] `c`",
         {{S, "'a\\'"}, {C, " "}, {Q, "[b\\]"}, {C, " "}, {Q, "`c`"}}},
    };
    for (const auto& c : cases) {
        // Kept in a local so that find and end() work on the same range.
        const auto quotings = statement::QuotingsOf(c.dialect);
        // Guards the table: each row must use a quoting that QuotingsOf lists for its dialect, or
        // it would check a reading that the random test does not try.
        EXPECT_NE(std::ranges::find(quotings, c.quoting), quotings.end()) << c.name;
        const auto pieces = statement::Lex(c.text, c.dialect, c.quoting);
        ExpectPieces(c.text, pieces, c.pieces, c.name);
    }
    // The order matters here: the first entry must be the default, the reading used when no
    // quoting is given.
    EXPECT_EQ(statement::QuotingsOf(kPostgres).front(), plain);
    EXPECT_EQ(statement::QuotingsOf(kMysql).front(), backslash);
    // Two independent switches give MySQL 2 x 2 readings.
    EXPECT_EQ(statement::QuotingsOf(kMysql).size(), 4u);
}

// The count of a text is the highest any quoting gives; a comment that
// swallows a later line under any of them is found.
TEST(Quoting, EveryReadingCounts) {
    const struct {
        const char* name;
        Dialect dialect;
        std::vector<std::string_view> lines;
        std::size_t defaultCount;
        // The highest count over all quotings, so at least defaultCount. In "s = 'a\'; DELETE FROM
        // t; -- '" MySQL's default sees one long string and counts 1; without backslash escapes
        // the string ends at the second quote, DELETE becomes a statement of its own, and the
        // count is 2.
        std::size_t mostCount;
        // The line, from 1, of a comment that swallows a later line under at least one quoting;
        // empty if none does.
        std::optional<std::size_t> swallowing;
    } cases[] = {
        {"pg: scs off sees three",
         kPostgres,
         {"UPDATE t SET v = 1 WHERE id = 2 AND 'it\\'s' IS NOT NULL; COMMIT;",
          "UPDATE t SET v = 1 WHERE id = 1 AND 'x\\'y' IS NOT NULL"},
         1,
         3,
         {}},
        {"pg: one whichever way", kPostgres, {"UPDATE t SET s = 'a;b' WHERE id = 1"}, 1, 1, {}},
        {"pg: a comment only scs off reads",
         kPostgres,
         {"UPDATE t SET s = 'a\\' -- ' WHERE id = 1 AND 'b\\'", "WHERE id = 2"},
         1,
         1,
         1},
        {"mysql: no backslash escapes sees two",
         kMysql,
         {"UPDATE t SET s = 'a\\'; DELETE FROM t; -- '"},
         1,
         2,
         {}},
        {"mysql: ansi quotes sees two", kMysql, {"UPDATE t SET s = \"a;\" ; SELECT 1"}, 2, 2, {}},
        {"mysql: ansi quotes, a comment",
         kMysql,
         {"UPDATE t SET \"c\" = \"x' -- \"", "WHERE id = 1 -- '"},
         1,
         1,
         {}},
        {"mysql: a comment only no backslash escapes reads",
         kMysql,
         {"UPDATE t SET s = 'a\\' # '", "WHERE id = 1"},
         1,
         1,
         1},
        {"sqlite: one reading", kSqlite, {"UPDATE t SET s = 'a\\'; SELECT 1"}, 2, 2, {}},
    };
    for (const auto& c : cases) {
        const Joined j = Join(c.lines);
        EXPECT_EQ(statement::CountStatements(j.text, c.dialect), c.defaultCount) << c.name;
        EXPECT_EQ(statement::CountStatementsAnyQuoting(j.text, c.dialect), c.mostCount) << c.name;
        EXPECT_EQ(statement::FindSwallowingCommentAnyQuoting(j.text, j.lineStarts, c.dialect),
                  c.swallowing)
            << c.name;
    }
}

TEST(FindOpenPiece, NamesTheLineItOpensIn) {
    using statement::OpenPiece;
    const struct {
        const char* name;
        Dialect dialect;
        std::vector<std::string_view> lines;
        std::optional<std::size_t> line;  // none: nothing open
        // Has a default so that rows with nothing open can leave it out; the loop moves on before
        // comparing it for them.
        PieceKind kind = C;
        // Tells an open $q$ from an open ', as both have the string kind.
        bool dollar = false;
    } cases[] = {
        {"open /*", kSqlite, {"UPDATE t SET s = :parm02 /* mark done", "WHERE id = :parm01"}, 1, B},
        {"closed /*", kSqlite, {"UPDATE t SET s = 1 /* done */", "WHERE id = 1"}, {}},
        {"open '", kStandard, {"UPDATE t SET s = 'x", "WHERE id = 1"}, 1, S},
        {"' over two lines, closed", kStandard, {"UPDATE t SET s = 'x", "y' WHERE id = 1"}, {}},
        {"open \" in the second line", kPostgres, {"UPDATE t", "SET \"s = 1"}, 2, Q},
        {"open [", kSqlite, {"UPDATE [t SET s = 1"}, 1, Q},
        {"open `", kMysql, {"UPDATE `t SET s = 1"}, 1, Q},
        {"open dollar quote", kPostgres, {"UPDATE t SET s = $q$x", "WHERE id = 1"}, 1, S, true},
        {"closed dollar quote", kPostgres, {"UPDATE t SET s = $q$x$q$", "WHERE id = 1"}, {}},
        {"open nested comment", kPostgres, {"UPDATE t /* a /* b */", "WHERE id = 1"}, 1, B},
        {"a line comment in the last line",
         kStandard,
         {"UPDATE t SET s = 1", "WHERE id = 1 -- it's"},
         {}},
        {"a hash comment in the last line", kMysql, {"UPDATE t SET s = 1 # it's"}, {}},
        // The default reading only: valid on a default server, never refused.
        {"pg default reads it closed", kPostgres, {"UPDATE t SET s = 'a\\'"}, {}},
        {"mysql default reads it open", kMysql, {"UPDATE t SET s = 'a\\'"}, 1, S},
        {"mysql \"", kMysql, {"UPDATE t SET s = \"a"}, 1, S},
    };
    for (const auto& c : cases) {
        const Joined j = Join(c.lines);
        const std::optional<OpenPiece> open =
            statement::FindOpenPiece(j.text, j.lineStarts, c.dialect);
        // Fatal, because the checks below read *c.line, which is undefined if a piece is found
        // where the row expects none.
        ASSERT_EQ(open.has_value(), c.line.has_value()) << c.name;
        // Here both sides agree that nothing is open, so there is nothing more to compare.
        if (!open) continue;
        EXPECT_EQ(open->line, *c.line) << c.name;
        EXPECT_EQ(open->kind, c.kind) << c.name;
        EXPECT_EQ(open->dollarQuote, c.dollar) << c.name;
    }
}

}  // namespace
