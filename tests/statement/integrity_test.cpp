/*
 * Checks the reading of SQL text without a server: where a batch splits into statements, which
 * transaction it leaves open, and which comments or quotes would change its meaning. SplitBatch
 * cuts the text into parts that carry offsets and a transaction role, and FindOpenTransaction
 * works on that result rather than on the text. The outcome depends on the dialect and on a
 * Quoting, the way the session reads backslashes and double quotes. The last tests therefore cover
 * how that reading is obtained from the session, and when several readings have to be judged
 * instead of one.
 */
#include "statement/integrity.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/statement/joined.h"

namespace {

using statement::Dialect;
using statement::Quoting;
using statement::TransactionRole;
using statement::Unsure;

constexpr Dialect kStandard = Dialect::kStandard;
constexpr Dialect kSqlite = Dialect::kSqlite;
constexpr Dialect kPostgres = Dialect::kPostgres;
constexpr Dialect kMysql = Dialect::kMysql;

// The first flag says that a backslash escapes the next character in a string, the second that
// "..." is a name and not a string. In MySQL terms, NO_BACKSLASH_ESCAPES clears the first and
// ANSI_QUOTES sets the second.
constexpr Quoting kPlain{false, false};
constexpr Quoting kBackslash{true, false};
constexpr Quoting kAnsi{false, true};

// The first reading listed for the dialect, for tables whose rows do not name one. It relies on
// QuotingsOf giving at least one entry, since front() on an empty container is undefined.
Quoting DefaultOf(Dialect dialect) {
    return statement::QuotingsOf(dialect).front();
}

TEST(SplitBatch, CountsAsTheServerCounts) {
    // A ';' inside a routine body or, for Postgres, inside parentheses does not split. In the
    // atomic body row the END of the CASE must pair with its CASE: if it closed the body, the
    // body's own END would become a statement and the count would be 3, not 2. Empty pieces and
    // pieces of comments alone are not counted, so "a; b; ; c;" gives 3.
    const struct {
        const char* name;
        Dialect dialect;
        std::string_view text;
        std::size_t count;
        // Set when the structure could not be followed to its end. The split then falls back to
        // the semicolons, so "SELECT (1; SELECT 2" gives 2 and kOpenParenthesis. Rows that leave
        // this out expect a sure answer.
        Unsure unsure = Unsure::kNone;
    } cases[] = {
        {"plain batch", kStandard, "a; b; ; c;", 3},
        {"only comments", kPostgres, " -- x\n /* y */ ;", 0},
        {"pg atomic body", kPostgres,
         "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT CASE WHEN "
         "true THEN 2 END; END; SELECT f()",
         2},
        {"pg or replace procedure", kPostgres,
         "CREATE OR REPLACE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); END", 1},
        {"pg rule", kPostgres,
         "CREATE RULE r AS ON INSERT TO t DO INSTEAD (INSERT INTO u VALUES (1); "
         "UPDATE v SET n = n + 1); SELECT 1",
         2},
        {"pg: a BEGIN is a transaction outside a routine", kPostgres,
         "BEGIN; UPDATE t SET a = 1; "
         "COMMIT",
         3},
        {"pg body left open", kPostgres, "CREATE FUNCTION f() BEGIN ATOMIC SELECT 1; SELECT 2", 2,
         Unsure::kOpenBody},
        {"pg parenthesis left open", kPostgres, "SELECT (1; SELECT 2", 2, Unsure::kOpenParenthesis},
        {"pg: parentheses elsewhere are no frame", kSqlite, "SELECT (1; 2)", 2},
        {"mariadb procedure", kMysql,
         "CREATE OR REPLACE PROCEDURE p2 () BEGIN DECLARE name VARCHAR(10); SET name=\"hello\"; "
         "call p1(name); END",
         1},
        {"mariadb nested blocks and loops", kMysql,
         "CREATE DEFINER=`root`@`localhost` PROCEDURE p() lbl: BEGIN DECLARE i INT DEFAULT 0; "
         "WHILE i < 3 DO SET i = i + 1; IF i = 2 THEN BEGIN SELECT i; END; END IF; END WHILE; "
         "CASE i WHEN 3 THEN SELECT 1; ELSE SELECT CASE WHEN i THEN 2 END; END CASE; END lbl; "
         "CALL p()",
         2},
        {"mariadb aggregate function", kMysql,
         "CREATE AGGREGATE FUNCTION agg(x INT) RETURNS INT BEGIN DECLARE s INT DEFAULT 0; "
         "DECLARE CONTINUE HANDLER FOR NOT FOUND RETURN s; LOOP FETCH GROUP NEXT ROW; "
         "SET s = s + x; END LOOP; END",
         1},
        {"mariadb trigger", kMysql,
         "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; SET NEW.b = 2; "
         "END; INSERT INTO t VALUES (1)",
         2},
        {"mariadb event", kMysql,
         "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; DELETE FROM u; END", 1},
        {"mariadb anonymous block", kMysql, "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", 1},
        {"mariadb transaction BEGIN", kMysql, "BEGIN; UPDATE t SET a = 1; COMMIT", 3},
        {"mariadb: a trigger body without BEGIN errs high", kMysql,
         "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW IF NEW.a > 1 THEN SET NEW.a = 1; END "
         "IF",
         2, Unsure::kCompoundWithoutBlock},
        {"mariadb: a compound statement outside a routine errs high", kMysql,
         "IF @x THEN SELECT 1; END IF", 2, Unsure::kCompoundWithoutBlock},
        {"mariadb: a begin in quotes opens nothing", kMysql,
         "CREATE PROCEDURE p() SELECT 'BEGIN'; SELECT 2", 2},
        {"mariadb: a block left open", kMysql, "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2", 2,
         Unsure::kOpenBody},
        {"sqlite trigger", kSqlite,
         "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = n + 1; DELETE FROM v; "
         "END; SELECT 1",
         2},
    };
    for (const auto& c : cases) {
        const statement::Batch batch =
            statement::SplitBatch(c.text, c.dialect, DefaultOf(c.dialect));
        EXPECT_EQ(batch.parts.size(), c.count) << c.name;
        EXPECT_EQ(batch.unsure, c.unsure) << c.name;
        // Never lower than every ';' a body can hold would give.
        EXPECT_LE(batch.parts.size(), statement::CountStatements(c.text, c.dialect)) << c.name;
    }
}

// Begin and end are byte offsets into the text, with end exclusive. The leading blank is skipped,
// so the first part is 1 to 6. The second starts at 8 and keeps the blanks before its ';', while
// the quoted ';' does not split it. The trailing comment makes no part.
TEST(SplitBatch, PartsAreTheStatementsText) {
    const std::string_view text = " BEGIN; UPDATE t SET a = ';'  ;\n-- done\n";
    const statement::Batch batch = statement::SplitBatch(text, kPostgres, kPlain);
    // An assertion rather than an expectation, because the lines below index both parts.
    ASSERT_EQ(batch.parts.size(), 2u);
    EXPECT_EQ(text.substr(batch.parts[0].begin, batch.parts[0].end - batch.parts[0].begin),
              "BEGIN");
    EXPECT_EQ(text.substr(batch.parts[1].begin, batch.parts[1].end - batch.parts[1].begin),
              "UPDATE t SET a = ';'  ");
    EXPECT_EQ(batch.parts[0].role, TransactionRole::kOpens);
    EXPECT_EQ(batch.parts[1].role, TransactionRole::kNone);
}

TEST(RoleOf, TransactionControlPerDialect) {
    using R = TransactionRole;
    // The same words can mean different things per dialect. END closes a transaction in Postgres
    // and SQLite but has no role in MySQL, and SAVEPOINT has a role of its own in SQLite, where it
    // can open a transaction. An autocommit value that cannot be read from the text, such as
    // @keep, counts as off, the case in which work may stay uncommitted.
    const struct {
        Dialect dialect;
        std::string_view text;
        R role;
    } cases[] = {
        {kPostgres, "BEGIN", R::kOpens},
        {kPostgres, " begin work isolation level serializable", R::kOpens},
        {kPostgres, "START TRANSACTION READ ONLY", R::kOpens},
        {kPostgres, "/* x */ COMMIT", R::kEnds},
        {kPostgres, "END TRANSACTION", R::kEnds},
        {kPostgres, "ABORT", R::kEnds},
        {kPostgres, "ROLLBACK AND NO CHAIN", R::kEnds},
        {kPostgres, "COMMIT AND CHAIN", R::kEndsAndOpens},
        {kPostgres, "ROLLBACK TO SAVEPOINT s", R::kControl},
        {kPostgres, "COMMIT PREPARED 'x'", R::kControl},
        {kPostgres, "PREPARE TRANSACTION 'x'", R::kEnds},
        {kPostgres, "SAVEPOINT s", R::kControl},
        {kPostgres, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", R::kControl},
        {kPostgres, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", R::kControl},
        {kPostgres, "SET search_path = x", R::kNone},
        {kPostgres, "UPDATE t SET s = 'BEGIN'", R::kNone},
        {kPostgres, "CREATE TABLE t (a int)", R::kNone},
        {kSqlite, "BEGIN IMMEDIATE TRANSACTION", R::kOpens},
        {kSqlite, "END", R::kEnds},
        {kSqlite, "SAVEPOINT a", R::kSavepoint},
        {kSqlite, "RELEASE SAVEPOINT a", R::kRelease},
        {kSqlite, "ROLLBACK TRANSACTION TO a", R::kControl},
        {kMysql, "BEGIN WORK", R::kOpens},
        {kMysql, "BEGIN NOT ATOMIC SELECT 1; END", R::kNone},
        {kMysql, "XA START 'x'", R::kOpens},
        {kMysql, "XA COMMIT 'x'", R::kEnds},
        {kMysql, "SET autocommit = 0", R::kAutocommitOff},
        {kMysql, "SET @@session.autocommit=OFF", R::kAutocommitOff},
        {kMysql, "set SESSION autocommit = 1", R::kAutocommitOn},
        {kMysql, "SET autocommit = @keep", R::kAutocommitOff},
        {kMysql, "SET GLOBAL TRANSACTION ISOLATION LEVEL READ COMMITTED", R::kControl},
        {kMysql, "RELEASE SAVEPOINT s", R::kControl},
        {kMysql, "CREATE TABLE t (a INT)", R::kImplicitCommit},
        {kMysql, "CREATE TEMPORARY TABLE t (a INT)", R::kNone},
        {kMysql, "DROP TEMPORARY TABLE t", R::kNone},
        {kMysql, "TRUNCATE t", R::kImplicitCommit},
        {kMysql, "END", R::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statement::RoleOf(c.text, c.dialect, DefaultOf(c.dialect)), c.role) << c.text;
        // An implicit commit does end a transaction, but as a side effect of a statement that does
        // something else, so it is not expected to count as transaction control.
        const bool control = c.role != R::kNone && c.role != R::kImplicitCommit;
        EXPECT_EQ(statement::IsTransactionControl(c.role), control) << c.text;
    }
}

// Only a data change may run inside a transaction block that the run
// commits itself; the rest fail there (VACUUM, CREATE DATABASE, a CALL that commits).
TEST(IsDataChange, OnlyDataChangesAndWithsOfThem) {
    // A WITH is judged by what it contains: a DELETE in one of its branches makes it a change even
    // if the outer statement is a SELECT. The word alone is not enough, so FOR UPDATE, a quoted
    // 'UPDATE' and one in a comment give false. So does EXPLAIN ANALYZE UPDATE, since the
    // statement itself is an EXPLAIN.
    const struct {
        std::string_view text;
        bool change;
    } cases[] = {
        {"UPDATE t SET a = 1", true},
        {" /* x */ insert into t values (1)", true},
        {"DELETE FROM t WHERE id = 1", true},
        {"MERGE INTO t USING s ON t.id = s.id WHEN MATCHED THEN DELETE", true},
        {"WITH s AS (SELECT 1 AS id) UPDATE t SET a = 1 FROM s WHERE t.id = s.id", true},
        {"WITH gone AS (DELETE FROM t RETURNING id) SELECT count(*) FROM gone", true},
        {"WITH s AS (SELECT 1) SELECT * FROM s", false},
        {"SELECT 'UPDATE'", false},
        {"SELECT * FROM t FOR UPDATE", false},
        {"VACUUM t", false},
        {"CALL p()", false},
        {"CREATE DATABASE d", false},
        {"EXPLAIN ANALYZE UPDATE t SET a = 1", false},
        {"-- UPDATE\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statement::IsDataChange(c.text, kPostgres, kPlain), c.change) << c.text;
}

TEST(FindOpenTransaction, FindsTheStatementThatOpensWhatIsLeftOpen) {
    // With autocommit off, the SET opens nothing by itself; the next ordinary statement does, so
    // the UPDATE is the opener. COMMIT AND CHAIN ends one transaction and is itself the opener of
    // the next. In SQLite, releasing inner savepoint b leaves a open, and releasing a inside a
    // BEGIN leaves the BEGIN open.
    const struct {
        const char* name;
        Dialect dialect;
        std::string_view text;
        std::optional<std::string_view> opener;  // the open transaction's first statement
    } cases[] = {
        {"one statement", kPostgres, "UPDATE t SET n = n + 1", {}},
        {"begin without commit", kPostgres, "BEGIN; UPDATE t SET n = n + 1 WHERE id = 1", "BEGIN"},
        {"begin and commit", kPostgres, "BEGIN; UPDATE t SET n = 1; COMMIT;", {}},
        {"begin and end", kSqlite, "BEGIN; UPDATE t SET n = 1; END", {}},
        {"rolled back", kPostgres, "BEGIN; UPDATE t SET n = 1; ROLLBACK", {}},
        {"a rollback to a savepoint ends nothing", kPostgres,
         "BEGIN; SAVEPOINT s; UPDATE t SET n = 1; ROLLBACK TO s", "BEGIN"},
        {"chained", kPostgres, "BEGIN; UPDATE t SET n = 1; COMMIT AND CHAIN; UPDATE t SET n = 2",
         "COMMIT AND CHAIN"},
        {"a second begin", kPostgres, "BEGIN; COMMIT; START TRANSACTION; SELECT 1",
         "START TRANSACTION"},
        {"mariadb start transaction", kMysql, "START TRANSACTION; UPDATE t SET n = 1",
         "START TRANSACTION"},
        {"mariadb: ddl commits",
         kMysql,
         "START TRANSACTION; UPDATE t SET n = 1; CREATE TABLE u (a INT)",
         {}},
        {"mariadb autocommit off", kMysql, "SET autocommit = 0; UPDATE t SET n = 1",
         "UPDATE t SET n = 1"},
        {"mariadb autocommit off, committed",
         kMysql,
         "SET autocommit = 0; UPDATE t SET n = 1; COMMIT",
         {}},
        {"mariadb autocommit back on commits",
         kMysql,
         "SET autocommit = 0; UPDATE t SET n = 1; SET autocommit = 1",
         {}},
        {"mariadb autocommit off alone changes nothing", kMysql, "SET autocommit = 0", {}},
        {"mariadb: a transaction in a procedure body is its own",
         kMysql,
         "CREATE PROCEDURE p() BEGIN START TRANSACTION; UPDATE t SET n = 1; END",
         {}},
        {"sqlite savepoint opens", kSqlite, "SAVEPOINT a; UPDATE t SET n = 1", "SAVEPOINT a"},
        {"sqlite savepoint released", kSqlite, "SAVEPOINT a; UPDATE t SET n = 1; RELEASE a", {}},
        {"sqlite inner savepoint released", kSqlite,
         "SAVEPOINT a; SAVEPOINT b; UPDATE t SET n = 1; RELEASE b", "SAVEPOINT a"},
        {"sqlite release inside begin", kSqlite, "BEGIN; SAVEPOINT a; RELEASE a", "BEGIN"},
    };
    for (const auto& c : cases) {
        const statement::Batch batch =
            statement::SplitBatch(c.text, c.dialect, DefaultOf(c.dialect));
        const auto at = statement::FindOpenTransaction(batch);
        // Stops the test on a mismatch, because the check below dereferences both optionals once
        // one of them is known to be set.
        ASSERT_EQ(at.has_value(), c.opener.has_value()) << c.name;
        if (at) {
            // Compares just as many characters as the row gives, so a row may name the beginning
            // of the statement. In "BEGIN; COMMIT; START TRANSACTION; SELECT 1" the offset has to
            // be 15, where START begins.
            EXPECT_EQ(c.text.substr(*at, c.opener->size()), *c.opener) << c.name;
        }
    }
}

TEST(FindCommentInBody, NamesTheLineWhoseCommentSwallowsTheBody) {
    const struct {
        const char* name;
        Dialect dialect;
        Quoting quoting;
        std::vector<std::string_view> lines;
        // Counted from 1, and empty when no comment does harm. In 'SELECT ''-- no''' the doubled
        // quotes put the dashes inside a string of the body, so they start no comment.
        std::optional<std::size_t> line;
    } cases[] = {
        {"dollar body",
         kPostgres,
         kPlain,
         {"CREATE FUNCTION del(k int) RETURNS void LANGUAGE sql AS $$",
          "DELETE FROM t -- only the row asked for", "WHERE id = k", "$$"},
         2},
        {"the comment on the body's last line",
         kPostgres,
         kPlain,
         {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$", "SELECT 1 -- one", "$$"},
         {}},
        {"a comment on the closing line",
         kPostgres,
         kPlain,
         {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1", "$$ -- x"},
         {}},
        {"a block comment", kPostgres, kPlain, {"DO $$BEGIN /* x */", "PERFORM 1; END$$"}, {}},
        {"do block", kPostgres, kPlain, {"DO $f$ BEGIN -- x", "PERFORM 1; END $f$"}, 1},
        {"do with a language",
         kPostgres,
         kPlain,
         {"DO LANGUAGE plpgsql $$ BEGIN -- x", "PERFORM 1; END $$"},
         1},
        {"quoted body",
         kPostgres,
         kPlain,
         {"CREATE FUNCTION f() RETURNS int AS 'SELECT 1 -- it''s one", "+ 1' LANGUAGE sql"},
         1},
        {"a doubled quote hides no comment",
         kPostgres,
         kPlain,
         {"CREATE FUNCTION f() RETURNS text AS 'SELECT ''-- no''", "::text' LANGUAGE sql"},
         {}},
        {"scs off: a backslash keeps the literal open",
         kPostgres,
         kBackslash,
         {"CREATE FUNCTION f() RETURNS text AS 'SELECT \\'-- no\\'", "::text' LANGUAGE sql"},
         {}},
        {"a dollar quote that is data", kPostgres, kPlain, {"SELECT $$a -- b", "c$$"}, {}},
        {"nested execute",
         kPostgres,
         kPlain,
         {"DO $$ BEGIN EXECUTE 'UPDATE t SET n = 1 -- x", "WHERE id = 1'; END $$"},
         1},
        {"nested dollar quote",
         kPostgres,
         kPlain,
         {"DO $o$ BEGIN EXECUTE format($i$UPDATE t -- x", "WHERE id = 1$i$); END $o$"},
         1},
        {"code comment left to the other rule",
         kPostgres,
         kPlain,
         {"UPDATE t -- x", "WHERE id = 1"},
         {}},
        {"mariadb prepare",
         kMysql,
         kBackslash,
         {"PREPARE s FROM 'UPDATE t # x", "WHERE id = 1'"},
         1},
        {"mariadb execute immediate",
         kMysql,
         kBackslash,
         {"EXECUTE IMMEDIATE \"DELETE FROM t -- x", "WHERE id = 1\""},
         1},
        {"mariadb: under ANSI_QUOTES \"...\" is a name",
         kMysql,
         kAnsi,
         {"EXECUTE IMMEDIATE \"DELETE FROM t -- x", "WHERE id = 1\""},
         {}},
        {"mariadb: a string that is data", kMysql, kBackslash, {"SELECT 'a -- b", "c'"}, {}},
        {"sqlite knows no quoted body", kSqlite, kPlain, {"SELECT 'AS' AS 'x -- y", "z'"}, {}},
    };
    for (const auto& c : cases) {
        const Joined j = Join(c.lines);
        EXPECT_EQ(statement::FindCommentInBody(j.text, j.lineStarts, c.dialect, c.quoting), c.line)
            << c.name;
    }
}

TEST(ReadingsToJudge, TheSessionsUnlessTheTextChangesIt) {
    // The setting is recognised in any case and also as an argument of set_config, and RESET ALL
    // and DISCARD ALL count because they reset it along with everything else. The two blanks in
    // "RESET  ALL" show that words are matched, not a fixed string. ALL by itself, as in SELECT
    // ALL, changes nothing.
    const struct {
        Dialect dialect;
        std::string_view text;
        bool changes;
    } cases[] = {
        {kPostgres, "UPDATE t SET s = 'a\\\\b\\'cd'", false},
        {kPostgres, "SET standard_conforming_strings = off; UPDATE t SET s = 'a\\'b'", true},
        {kPostgres, "SELECT set_config('STANDARD_CONFORMING_STRINGS', 'off', false)", true},
        {kPostgres, "RESET  ALL", true},
        {kPostgres, "DISCARD ALL", true},
        {kPostgres, "SELECT ALL a FROM t", false},
        {kMysql, "SET SESSION sql_mode = 'ANSI_QUOTES'; SELECT \"a\"", true},
        {kMysql, "SET @@sql_mode = ''", true},
        {kMysql, "UPDATE t SET s = 'Kunde\\'s Auftrag #4711'", false},
        {kSqlite, "PRAGMA sql_mode", false},
    };
    const Quoting session = kBackslash;
    for (const auto& c : cases) {
        EXPECT_EQ(statement::ChangesReading(c.text, c.dialect), c.changes) << c.text;
        const auto readings = statement::ReadingsToJudge(c.text, c.dialect, session);
        // Once the text may change the setting, the session's answer no longer holds for the
        // statements after it, so the number of readings must be that of the whole dialect.
        // Otherwise the session's own reading is the single one returned.
        if (c.changes) {
            EXPECT_EQ(readings.size(), statement::QuotingsOf(c.dialect).size()) << c.text;
        } else {
            EXPECT_EQ(readings, std::vector<Quoting>{session}) << c.text;
        }
    }
    // No session answer at all has the same effect as a changing text. For MySQL the two flags
    // vary independently, which makes 2 x 2 = 4 readings.
    EXPECT_EQ(statement::ReadingsToJudge("SELECT 1", kMysql, std::nullopt).size(), 4u);
}

// The texts the session's reading keeps from a false refusal, and those it
// still refuses.
TEST(ReadingsToJudge, ASessionReadingRefusesOnlyWhatItReads) {
    const Joined kunde = Join({"UPDATE t SET s = 'Kunde\\'s Auftrag #4711'", "WHERE id = :parm01"});
    EXPECT_EQ(statement::FindSwallowingComment(kunde.text, kunde.lineStarts, kMysql, kBackslash),
              std::nullopt);
    EXPECT_EQ(statement::FindSwallowingComment(kunde.text, kunde.lineStarts, kMysql, kPlain), 1u);
    EXPECT_EQ(
        statement::SplitBatch(" UPDATE t SET s = 'it\\'s; ok' WHERE id = 1", kMysql, kBackslash)
            .parts.size(),
        1u);
    // The SQL text is 'a\\b\'cd'. With escapes it is one closed string. Without them the string
    // ends before cd, and the last quote opens a new one that nothing closes.
    const Joined pg = Join({"UPDATE t SET s = 'a\\\\b\\'cd'", "WHERE id = 1"});
    EXPECT_EQ(statement::FindOpenPiece(pg.text, pg.lineStarts, kPostgres, kBackslash),
              std::nullopt);
    EXPECT_TRUE(statement::FindOpenPiece(pg.text, pg.lineStarts, kPostgres, kPlain).has_value());
}

// What the session's answer says of its reading; anything else is no answer,
// so that every reading counts.
TEST(SessionQuotingOf, TheSessionsAnswerPerDialect) {
    using statement::Dialect;
    using statement::Quoting;
    // For Postgres the value is that of standard_conforming_strings, where "on" means that
    // backslashes are plain text and an empty value is no answer. For MySQL it is the sql_mode
    // list, where empty is a valid answer: neither flag is set, so backslashes escape and double
    // quotes make strings.
    const struct {
        Dialect dialect;
        const char* value;
        std::optional<Quoting> quoting;
    } cases[] = {
        {Dialect::kPostgres, "on", Quoting{false, false}},
        {Dialect::kPostgres, "off", Quoting{true, false}},
        {Dialect::kPostgres, "", std::nullopt},
        {Dialect::kMysql, "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION", Quoting{true, false}},
        {Dialect::kMysql, "", Quoting{true, false}},
        {Dialect::kMysql, "ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES",
         Quoting{false, true}},
        {Dialect::kMysql, "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI",
         Quoting{true, true}},
        // A flag's name within another's is not the flag.
        {Dialect::kMysql, "XNO_BACKSLASH_ESCAPES", Quoting{true, false}},
        {Dialect::kSqlite, "on", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statement::SessionQuotingOf(c.dialect, c.value), c.quoting) << c.value;
    // SQLite has no such setting, so there is nothing to ask the session. Callers have to expect
    // an empty query here, just as SessionQuotingOf gives nullopt for this dialect.
    EXPECT_TRUE(statement::SessionQuotingQuery(Dialect::kSqlite).empty());
    // Only what a setting reads one way or another makes the session worth asking.
    EXPECT_FALSE(statement::QuotingMatters("UPDATE t SET s = 'x' WHERE id = 1", Dialect::kMysql));
    EXPECT_TRUE(statement::QuotingMatters("UPDATE t SET s = 'it\\'s'", Dialect::kPostgres));
    // A double quote matters for MySQL alone, where ANSI_QUOTES turns a string into a name. In
    // Postgres it encloses a name under either setting, so the same text gives false there.
    EXPECT_TRUE(statement::QuotingMatters("UPDATE t SET \"s\" = 1", Dialect::kMysql));
    EXPECT_FALSE(statement::QuotingMatters("UPDATE t SET \"s\" = 1", Dialect::kPostgres));
    EXPECT_FALSE(statement::QuotingMatters("SELECT '\\'", Dialect::kSqlite));
    EXPECT_FALSE(statement::SessionQuotingQuery(Dialect::kMysql).empty());
}

TEST(LineOf, TheLineHoldingAnOffset) {
    const Joined j = Join({"ab", "cd"});
    EXPECT_EQ(statement::LineOf(j.lineStarts, 0), 1u);
    EXPECT_EQ(statement::LineOf(j.lineStarts, 2), 1u);
    EXPECT_EQ(statement::LineOf(j.lineStarts, 4), 2u);
    EXPECT_EQ(statement::LineOf(j.lineStarts, 99), 2u);
}

}  // namespace
