// What the join of a statement file's lines, or the batch it makes, would
// change about a statement: rules over the lexer's pieces, each for one
// reading (Quoting) of the text.
//
// Statements, as the server counts them: a ';' in code ends one, except
//   PostgreSQL   inside parentheses (a rule's DO INSTEAD (a; b)), and in the
//                BEGIN ATOMIC ... END body of CREATE FUNCTION or PROCEDURE
//   MariaDB and MySQL  in the BEGIN ... END body of CREATE PROCEDURE,
//                FUNCTION (AGGREGATE too), TRIGGER or EVENT, and of BEGIN NOT
//                ATOMIC ... END
//   SQLite       in the BEGIN ... END body of CREATE TRIGGER
// Inside a body BEGIN and CASE open a level and END closes one; on MariaDB
// and MySQL END IF, END LOOP, END WHILE, END REPEAT and END FOR close what
// no level counted. A body or parenthesis the text leaves open is split at
// every ';' instead: the count errs high, never low.
//
// Bodies that are code although they stand in a literal:
//   PostgreSQL   the literal after AS (CREATE FUNCTION, PROCEDURE) or DO
//                (DO [LANGUAGE name]), and within such a body every $tag$
//                literal and a literal after EXECUTE
//   MariaDB and MySQL  the literal of PREPARE name FROM '...' and of
//                EXECUTE IMMEDIATE '...'
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "statement/lexer.h"

namespace statement {

// The number (from 1) of the line, of those starting at lineStarts, whose
// text holds the offset at.
std::size_t LineOf(std::span<const std::size_t> lineStarts, std::size_t at);

// Whether the text sets how the server reads quotes (PostgreSQL's
// standard_conforming_strings, RESET ALL or DISCARD ALL; MariaDB's and
// MySQL's sql_mode), anywhere in it, literals included: a later statement of
// such a text may be read otherwise than the session reads it now.
bool ChangesReading(std::string_view text, Dialect dialect);

// Whether the readings of the dialect can read text differently: only a
// backslash, and on MariaDB and MySQL a double quote, mean one thing or
// another by the session's settings.
bool QuotingMatters(std::string_view text, Dialect dialect);

// The query whose one value tells how a session of the dialect reads
// quotes (no driver says it); empty where the dialect has one reading.
std::string_view SessionQuotingQuery(Dialect dialect);

// The session's quoting from that value: PostgreSQL's "on" or "off" of
// standard_conforming_strings, MariaDB's and MySQL's sql_mode flags. None
// when the value is no answer of the dialect's.
std::optional<Quoting> SessionQuotingOf(Dialect dialect, std::string_view value);

// The readings to judge text under: the session's, when it is known and the
// text does not change it; every reading of the dialect otherwise.
std::vector<Quoting> ReadingsToJudge(std::string_view text, Dialect dialect,
                                     std::optional<Quoting> session);

// What a statement does to the transaction of the session.
enum class TransactionRole {
    kNone,           // anything else
    kOpens,          // BEGIN, START TRANSACTION, XA START
    kEnds,           // COMMIT, END, ROLLBACK, ABORT, PREPARE TRANSACTION, XA COMMIT
    kEndsAndOpens,   // COMMIT AND CHAIN, ROLLBACK AND CHAIN
    kControl,        // SAVEPOINT, RELEASE, ROLLBACK TO, SET TRANSACTION: the transaction stays
    kSavepoint,      // SQLite's SAVEPOINT, which opens one where none is open
    kRelease,        // SQLite's RELEASE
    kAutocommitOff,  // MariaDB and MySQL: SET autocommit = 0
    kAutocommitOn,   // SET autocommit = 1, which commits an open one
    kImplicitCommit  // MariaDB and MySQL: CREATE, ALTER, DROP ... commit what is open
};

// Whether a statement of that role is transaction control, which changes
// no row and so says nothing of the rows a batch changed.
bool IsTransactionControl(TransactionRole role);

// Whether one statement's text (no ';' in code) is a data change: UPDATE,
// INSERT, DELETE or MERGE, or a WITH that holds one of them. Such a
// statement runs inside a transaction block as it runs alone, which not
// every statement does (VACUUM, CREATE DATABASE, a CALL that commits).
bool IsDataChange(std::string_view statementText, Dialect dialect, Quoting quoting);

// A construct that made the count of a text uncertain, so that it may be
// higher than the server's.
enum class Unsure {
    kNone,
    kOpenBody,             // a BEGIN ... END body left open: END missing, or a word taken for one
    kOpenParenthesis,      // PostgreSQL: a '(' never closed
    kCompoundWithoutBlock  // MariaDB: IF, CASE, LOOP, WHILE or REPEAT outside BEGIN ... END
};

// One statement of a batch: [begin, end) of the text, without its ';'.
struct BatchPart {
    std::size_t begin = 0;
    std::size_t end = 0;
    TransactionRole role = TransactionRole::kNone;
};

struct Batch {
    std::vector<BatchPart> parts;  // none for a text of blanks and comments only
    Unsure unsure = Unsure::kNone;
};

// The statements of text as the server counts them (above), under quoting.
Batch SplitBatch(std::string_view text, Dialect dialect, Quoting quoting);

// The role of one statement's text (no ';' in code).
TransactionRole RoleOf(std::string_view statementText, Dialect dialect, Quoting quoting);

// Where the statement of batch (a SplitBatch of text) that opens a
// transaction which the batch leaves open begins; none when every
// transaction it opens is ended. With autocommit off, the first statement
// after it opens one. Nothing of an open transaction is applied: the server
// rolls it back at disconnect.
std::optional<std::size_t> FindOpenTransaction(const Batch& batch);

// For a statement joined as FindSwallowingComment takes it: the number of
// the first line whose line comment stands inside a body that is code but
// lexed as one literal (above) and runs over text of a later line of that
// body; none when no comment does.
std::optional<std::size_t> FindCommentInBody(std::string_view joined,
                                             std::span<const std::size_t> lineStarts,
                                             Dialect dialect, Quoting quoting);

}  // namespace statement
