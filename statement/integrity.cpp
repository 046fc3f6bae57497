/*
 * Works out from the text alone where statements end, what each does to the session's transaction,
 * and whether a line comment in a literal body runs over a later line. Everything starts from Lex,
 * which cuts the text into pieces under one dialect and quoting, so a keyword or ';' inside a
 * literal or comment is not taken for code. SplitBatch runs Splitter to find the bounds, then
 * gives each part its role through RoleOf, and FindOpenTransaction replays those roles in order.
 * FindCommentInBody instead lexes the content of literals again, carrying a map back to offsets in
 * the joined text. A caller obtains the quoting first, from SessionQuotingOf or ReadingsToJudge,
 * because a wrong quoting moves the piece bounds everything else rests on. No state outlives a
 * call.
 */
#include "statement/integrity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <string>

namespace statement {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A character of a keyword or name; bytes of multi-byte characters count.
bool IsWordChar(char c) {
    // The character functions are undefined for negative values, and a plain char above 0x7F may
    // be negative, so the byte is made unsigned first.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '$' || u >= 0x80;
}

// Keywords are compared in upper case throughout, so text must pass through here before it meets
// IsOneOf or a literal keyword.
std::string Upper(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

// The words of code, upper case, in text order: at most limit of them.
std::vector<std::string> CodeWords(std::string_view text, Dialect dialect, Quoting quoting,
                                   std::size_t limit) {
    // A word never spans two pieces, so a comment between two keywords separates them, and
    // literals and quoted identifiers add no word. Operators vanish too: SET autocommit = 0 gives
    // SET, AUTOCOMMIT, 0.
    std::vector<std::string> words;
    for (const Piece& piece : Lex(text, dialect, quoting)) {
        if (piece.kind != PieceKind::kCode) continue;
        const std::string_view code = piece.text;
        for (std::size_t at = 0; at < code.size() && words.size() < limit;) {
            if (!IsWordChar(code[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < code.size() && IsWordChar(code[end])) ++end;
            words.push_back(Upper(code.substr(at, end - at)));
            at = end;
        }
        // Leaves the outer loop as well once the limit is met, so the remaining pieces are not
        // scanned for nothing.
        if (words.size() >= limit) break;
    }
    return words;
}

// The word at i, or "" past the end.
std::string_view WordAt(const std::vector<std::string>& words, std::size_t i) {
    // The view points into words, so it holds only while that vector lives and is not changed. The
    // empty result lets callers test positions past the end without checking the size.
    return i < words.size() ? std::string_view(words[i]) : std::string_view();
}

// The two words must be neighbours: COMMIT AND NO CHAIN does not match, and so counts as a plain
// end.
bool HasAndChain(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "AND" && words[i + 1] == "CHAIN") return true;
    return false;
}

// Whether a statement starting with these words is a routine whose body
// may be a BEGIN ... END block, by the header alone.
bool IsRoutineHeader(const std::vector<std::string>& words, Dialect dialect) {
    // Splitter asks again after each header word, so a false answer for a short list only means
    // "not yet".
    if (WordAt(words, 0) != "CREATE") return false;
    switch (dialect) {
        case Dialect::kPostgres: {
            const std::size_t kind =
                WordAt(words, 1) == "OR" && WordAt(words, 2) == "REPLACE" ? 3 : 1;
            return IsOneOf(WordAt(words, kind), {"FUNCTION", "PROCEDURE"});
        }
        case Dialect::kSqlite: {
            const std::size_t kind = IsOneOf(WordAt(words, 1), {"TEMP", "TEMPORARY"}) ? 2 : 1;
            return WordAt(words, kind) == "TRIGGER";
        }
        case Dialect::kMysql: {
            // OR REPLACE, DEFINER = user@host and AGGREGATE may come first.
            constexpr std::size_t kHeaderWords = 9;
            // Symbols are no words, so CREATE OR REPLACE DEFINER = user@host AGGREGATE FUNCTION
            // puts FUNCTION at index 7, within the nine words looked at. The bound keeps a keyword
            // far behind the header from making a routine of another statement.
            for (std::size_t i = 1; i < std::min(words.size(), kHeaderWords); ++i)
                if (IsOneOf(words[i], {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT"})) return true;
            return false;
        }
        case Dialect::kStandard:
            break;
    }
    return false;
}

// The statement split of one stretch of text from its start.
class Splitter {
public:
    // With structured false no word is examined and no parenthesis counted, so depth_ and parens_
    // stay 0 and every ';' in code ends a statement. The text is held as a view and must outlive
    // the splitter.
    Splitter(std::string_view text, Dialect dialect, Quoting quoting, bool structured)
        : text_(text), dialect_(dialect), quoting_(quoting), structured_(structured) {}

    // Appends to batch the statements from offset from to the end of the text. Lex sees only the
    // rest, so its offsets are relative and from is added back to each.
    void Run(std::size_t from, Batch& batch) {
        Reset(from);
        const std::string_view rest = text_.substr(from);
        for (const Piece& piece : Lex(rest, dialect_, quoting_)) {
            switch (piece.kind) {
                case PieceKind::kCode:
                    Code(piece.text, from + piece.begin, batch);
                    break;
                case PieceKind::kString:
                case PieceKind::kQuotedIdentifier:
                    ApplyPendingEnd();
                    Holds(from + piece.begin);
                    break;
                case PieceKind::kLineComment:
                case PieceKind::kBlockComment:
                    break;
            }
        }
        // The text may stop right after END with no ';', and the level must be closed before the
        // test for an open body below.
        ApplyPendingEnd();
        if (!holds_) return;
        if (depth_ > 0 || parens_ > 0) {
            // The body never closed as read: every ';' ends a statement.
            if (batch.unsure == Unsure::kNone)
                batch.unsure = depth_ > 0 ? Unsure::kOpenBody : Unsure::kOpenParenthesis;
            // Only the unfinished statement is read again, from its first character; parts already
            // closed stay in batch. The second run is unstructured, so its depths stay 0 and it
            // cannot come back here.
            Splitter(text_, dialect_, quoting_, false).Run(begin_, batch);
            return;
        }
        Close(text_.size(), batch);
    }

private:
    void Reset(std::size_t begin) {
        begin_ = begin;
        holds_ = false;
        words_.clear();
        wordCount_ = 0;
        routine_ = false;
        blockOpened_ = false;
        pendingEnd_ = false;
        compoundWord_ = false;
        depth_ = 0;
        parens_ = 0;
    }

    void Close(std::size_t end, Batch& batch) {
        // Drops empty statements: for "a;;b" the middle one holds nothing and gives no part. The
        // caller must Reset before reading on, since this leaves the state as it is.
        if (!holds_) return;
        // Only the first doubt is kept, so an earlier reason is not overwritten by a later
        // statement.
        if (compoundWord_ && !blockOpened_ && batch.unsure == Unsure::kNone)
            batch.unsure = Unsure::kCompoundWithoutBlock;
        batch.parts.push_back({begin_, end, TransactionRole::kNone});
    }

    void Code(std::string_view code, std::size_t base, Batch& batch) {
        const bool postgres = dialect_ == Dialect::kPostgres;
        for (std::size_t at = 0; at < code.size();) {
            const char c = code[at];
            if (IsWordChar(c)) {
                std::size_t end = at;
                while (end < code.size() && IsWordChar(code[end])) ++end;
                Holds(base + at);
                if (structured_) Word(Upper(code.substr(at, end - at)));
                at = end;
                continue;
            }
            if (c == ';') {
                // In "END;" the semicolon shows that END names nothing, so the level closes first.
                // Tested before that, the ';' would still seem to be inside the body and the next
                // statement would be joined to this one.
                ApplyPendingEnd();
                if (depth_ == 0 && parens_ == 0) {
                    Close(base + at, batch);
                    Reset(base + at + sizeof ';');  // past the semicolon
                }
            } else if (structured_ && postgres && c == '(') {
                ++parens_;
            } else if (structured_ && postgres && c == ')') {
                if (parens_ > 0) --parens_;
            } else if (!IsBlank(c)) {
                Holds(base + at);
            }
            ++at;
        }
    }

    // The statement holds more than blanks and comments from at on.
    void Holds(std::size_t at) {
        // Only the first call for a statement moves begin_, which leaves leading blanks and
        // comments out of the part.
        if (!holds_) begin_ = at;
        holds_ = true;
    }

    void ApplyPendingEnd() {
        // Depth never goes below 0, so a surplus END cannot hide a later BEGIN.
        if (pendingEnd_ && depth_ > 0) --depth_;
        pendingEnd_ = false;
    }

    // Takes the next upper-case word of the statement and updates the nesting. The order matters:
    // a pending END is settled first, then the header is learned, and only then may the word open
    // or close a level.
    void Word(std::string word) {
        const bool mysql = dialect_ == Dialect::kMysql;
        // The word after an END that names what it closes (END IF, END CASE)
        // opens nothing; only END CASE closes a level that was counted.
        bool endsKind = false;
        if (pendingEnd_) {
            pendingEnd_ = false;
            endsKind = mysql && IsOneOf(word, {"IF", "LOOP", "WHILE", "REPEAT", "FOR", "CASE"});
            // For a body BEGIN IF x THEN a; END IF; END the depth goes 1 at BEGIN, stays 1 through
            // END IF because IF was not counted, and reaches 0 at the last END. After a plain END
            // any other word closes the level and is then handled as an ordinary word.
            if ((!endsKind || word == "CASE") && depth_ > 0) --depth_;
        }
        // Counts every word although words_ keeps just the first ten, so an index of 0 or 2 always
        // means the true position in the statement.
        const std::size_t index = wordCount_++;
        constexpr std::size_t kHeaderWords = 10;
        if (index < kHeaderWords) {
            words_.push_back(word);
            if (!routine_) routine_ = IsRoutineHeader(words_, dialect_);
        }
        if (mysql && index == 0 && IsOneOf(word, {"IF", "CASE", "LOOP", "WHILE", "REPEAT"}))
            compoundWord_ = true;
        // A first word BEGIN alone opens no level, since it normally starts a transaction. Only
        // the third word shows that it was a block, so the level is set to 1 here, after the fact.
        if (mysql && index == 2 && words_[0] == "BEGIN" && words_[1] == "NOT" && word == "ATOMIC") {
            routine_ = blockOpened_ = true;
            depth_ = 1;
            return;
        }
        // Outside a routine BEGIN, CASE and END say nothing about nesting. A word that named what
        // an END closed stops here too, or the CASE of END CASE would open a new level.
        if (!routine_ || endsKind) return;
        if (word == "BEGIN" && parens_ == 0) {
            blockOpened_ = true;
            ++depth_;
        } else if (word == "CASE" && depth_ > 0) {
            // A CASE has an END of its own, which would otherwise close the BEGIN around it. In
            // BEGIN SELECT CASE WHEN a THEN 1 END; END the depth runs 1, 2, 1, 0.
            ++depth_;
        } else if (word == "END" && depth_ > 0) {
            pendingEnd_ = true;
        } else if (mysql && !blockOpened_ && IsOneOf(word, {"THEN", "LOOP", "WHILE", "REPEAT"})) {
            // A routine body made of one compound statement has no BEGIN to count, so its inner
            // ';' split it. The mark lets Close report the count as unsure.
            compoundWord_ = true;
        }
    }

    std::string_view text_;
    Dialect dialect_;
    Quoting quoting_;
    bool structured_;

    std::size_t begin_ = 0;  // where the statement being read begins, once it holds something
    bool holds_ = false;     // it holds more than blanks and comments
    // Holds only the first ten words, enough to recognise a header; a long body adds nothing to
    // it.
    std::vector<std::string> words_;
    std::size_t wordCount_ = 0;
    bool routine_ = false;
    // Stays true after the block has closed: it tells whether one was ever opened, where depth_
    // tells whether one is open now.
    bool blockOpened_ = false;
    bool pendingEnd_ = false;  // an END whose next word tells what it closes
    bool compoundWord_ = false;
    int depth_ = 0;
    int parens_ = 0;
};

// A literal's content as the server reads it, with the offset in the joined
// text of each of its characters (and one past the last).
struct Content {
    std::string text;
    // One entry longer than text, so that the end of a piece reaching the end of the content can
    // be looked up as well.
    std::vector<std::size_t> origin;
};

// Strips the delimiters and undoes the escapes of a string piece. The map outer must reach one
// past the piece; as it already leads to the joined text, offsets stay right at any nesting.
Content ContentOf(const Piece& piece, Quoting quoting, std::span<const std::size_t> outer) {
    Content content;
    const std::string_view t = piece.text;
    const auto add = [&](char c, std::size_t at) {
        content.text.push_back(c);
        content.origin.push_back(outer[piece.begin + at]);
    };
    if (t.starts_with('$')) {
        const std::size_t tagSize = t.find('$', 1) + 1;
        // For $x$ab$x$ the tag size is 3 and the end 5, so "ab" comes from offsets 3 and 4. The
        // maximum keeps the end from falling before the opening tag.
        const std::size_t end =
            piece.unterminated ? t.size() : std::max(tagSize, t.size() - tagSize);
        for (std::size_t i = tagSize; i < end; ++i) add(t[i], i);
        content.origin.push_back(outer[piece.begin + end]);
        return content;
    }
    const bool prefixed = t.front() == 'E' || t.front() == 'e';
    const bool escapes = prefixed || quoting.backslashEscapes;
    const std::size_t open = prefixed ? 1 : 0;
    const char quote = t[open];
    const std::size_t end = piece.unterminated ? t.size() : t.size() - 1;
    for (std::size_t i = open + 1; i < end; ++i) {
        if (escapes && t[i] == '\\' && i + 1 < end) {
            const char next = t[i + 1];
            // An escape yields one character whose origin is the backslash. Decoding matters
            // because the result is lexed again, where \n must stand as a real line break.
            add(next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next, i);
            ++i;
        } else if (t[i] == quote && i + 1 < end && t[i + 1] == quote) {
            // A doubled quote becomes one: 'it''s' gives it's with origins 1, 2, 3 and 5, and 6
            // for the end.
            add(quote, i);
            ++i;
        } else {
            add(t[i], i);
        }
    }
    content.origin.push_back(outer[piece.begin + end]);
    return content;
}

// The last words of code before pieces[i], upper case, the nearest first;
// comments are passed over, any other piece ends the look.
std::vector<std::string> WordsBefore(const std::vector<Piece>& pieces, std::size_t i,
                                     std::size_t count) {
    std::vector<std::string> words;
    while (i-- > 0 && words.size() < count) {
        const Piece& piece = pieces[i];
        if (piece.kind == PieceKind::kLineComment || piece.kind == PieceKind::kBlockComment)
            continue;
        if (piece.kind != PieceKind::kCode) break;
        std::string_view code = piece.text;
        while (!code.empty() && words.size() < count) {
            while (!code.empty() && IsBlank(code.back())) code.remove_suffix(1);
            // Any symbol ends the look, so the words returned stand directly before the piece with
            // only blanks and comments between.
            if (code.empty() || !IsWordChar(code.back())) return words;
            std::size_t start = code.size();
            while (start > 0 && IsWordChar(code[start - 1])) --start;
            words.push_back(Upper(code.substr(start)));
            code = code.substr(0, start);
        }
    }
    return words;
}

bool IsBody(const std::vector<Piece>& pieces, std::size_t i, Dialect dialect, bool inBody) {
    const Piece& piece = pieces[i];
    if (piece.kind != PieceKind::kString) return false;
    // The nearest word comes first: DO LANGUAGE plpgsql gives PLPGSQL, LANGUAGE, DO, and PREPARE s
    // FROM gives FROM, S, PREPARE.
    const std::vector<std::string> before = WordsBefore(pieces, i, 3);
    const auto word = [&](std::size_t k) { return WordAt(before, k); };
    if (dialect == Dialect::kPostgres) {
        if (inBody && (piece.text.starts_with('$') || word(0) == "EXECUTE")) return true;
        return word(0) == "AS" || word(0) == "DO" || (word(1) == "LANGUAGE" && word(2) == "DO");
    }
    if (dialect == Dialect::kMysql)
        return (word(0) == "FROM" && word(2) == "PREPARE") ||
               (word(0) == "IMMEDIATE" && word(1) == "EXECUTE");
    return false;
}

// The line of the first comment in a body within text (whose characters
// stand at origin in the joined text) that runs over a later line.
std::optional<std::size_t> CommentInBodies(std::string_view text,
                                           std::span<const std::size_t> origin,
                                           std::span<const std::size_t> lineStarts, Dialect dialect,
                                           Quoting quoting, bool inBody, int nesting) {
    constexpr int kMostNesting = 8;
    // Bounds the recursion on literals within literals; bodies deeper than eight levels are not
    // searched.
    if (nesting > kMostNesting) return std::nullopt;
    const std::vector<Piece> pieces = Lex(text, dialect, quoting);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (inBody && piece.kind == PieceKind::kLineComment) {
            const std::size_t start = origin[piece.begin];
            const auto next = std::ranges::upper_bound(lineStarts, start);
            // With lines starting at 0, 10 and 20, a comment from 12 finds 20 as the next start.
            // If it ends beyond 20, the index of that start, 2, is also the number from 1 of the
            // line it began on.
            if (next != lineStarts.end() && *next < origin[piece.end])
                return static_cast<std::size_t>(next - lineStarts.begin());
        }
        if (!IsBody(pieces, i, dialect, inBody)) continue;
        const Content body = ContentOf(piece, quoting, origin);
        // The content of a body is lexed as a text of its own, with inBody true from here down, so
        // its line comments count while those of the outer statement do not.
        if (auto line = CommentInBodies(body.text, body.origin, lineStarts, dialect, quoting, true,
                                        nesting + 1))
            return line;
    }
    return std::nullopt;
}

}  // namespace

std::size_t LineOf(std::span<const std::size_t> lineStarts, std::size_t at) {
    const auto after = std::ranges::upper_bound(lineStarts, at);
    return std::max<std::size_t>(static_cast<std::size_t>(after - lineStarts.begin()), 1);
}

bool ChangesReading(std::string_view text, Dialect dialect) {
    if (dialect != Dialect::kPostgres && dialect != Dialect::kMysql) return false;
    std::string previous;
    for (std::size_t at = 0; at < text.size();) {
        // A '$' separates words here, unlike in IsWordChar, so that in $$RESET ALL$$ the tags do
        // not stick to the keywords. The raw text is scanned without Lex, as the quoting needed to
        // lex it is what is in question.
        if (!IsWordChar(text[at]) || text[at] == '$') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && IsWordChar(text[end]) && text[end] != '$') ++end;
        std::string word = Upper(text.substr(at, end - at));
        at = end;
        if (dialect == Dialect::kMysql && word == "SQL_MODE") return true;
        if (dialect == Dialect::kPostgres &&
            (word == "STANDARD_CONFORMING_STRINGS" ||
             (word == "ALL" && IsOneOf(previous, {"RESET", "DISCARD"}))))
            return true;
        previous = std::move(word);
    }
    return false;
}

bool QuotingMatters(std::string_view text, Dialect dialect) {
    if (QuotingsOf(dialect).size() < 2) return false;
    return text.find('\\') != std::string_view::npos ||
           (dialect == Dialect::kMysql && text.find('"') != std::string_view::npos);
}

std::string_view SessionQuotingQuery(Dialect dialect) {
    switch (dialect) {
        case Dialect::kPostgres:
            return "SHOW standard_conforming_strings";
        case Dialect::kMysql:
            return "SELECT @@SESSION.sql_mode";
        case Dialect::kSqlite:
        case Dialect::kStandard:
            break;
    }
    return {};
}

std::optional<Quoting> SessionQuotingOf(Dialect dialect, std::string_view value) {
    switch (dialect) {
        case Dialect::kPostgres: {
            const std::string setting = Upper(value);
            // Any other value is refused rather than guessed; the caller then has no session
            // reading, and ReadingsToJudge falls back to all of them.
            if (setting != "ON" && setting != "OFF") return std::nullopt;
            return Quoting{setting == "OFF", false};
        }
        case Dialect::kMysql: {
            // The flags, comma-separated; ANSI and the like stand expanded.
            bool noBackslashEscapes = false;
            bool ansiQuotes = false;
            const std::string modes = Upper(value);
            // For ANSI_QUOTES,NO_BACKSLASH_ESCAPES the first flag ends at 11 and the next starts
            // at 12; the last ends at the size, and one past it stops the loop. Unknown flags are
            // ignored, and an empty value leaves backslash escapes on.
            for (std::size_t at = 0; at <= modes.size();) {
                std::size_t end = modes.find(',', at);
                if (end == std::string::npos) end = modes.size();
                const std::string_view mode = std::string_view(modes).substr(at, end - at);
                noBackslashEscapes = noBackslashEscapes || mode == "NO_BACKSLASH_ESCAPES";
                ansiQuotes = ansiQuotes || mode == "ANSI_QUOTES";
                at = end + 1;
            }
            return Quoting{!noBackslashEscapes, ansiQuotes};
        }
        case Dialect::kSqlite:
        case Dialect::kStandard:
            break;
    }
    return std::nullopt;
}

std::vector<Quoting> ReadingsToJudge(std::string_view text, Dialect dialect,
                                     std::optional<Quoting> session) {
    if (session && !ChangesReading(text, dialect)) return {*session};
    const auto all = QuotingsOf(dialect);
    return {all.begin(), all.end()};
}

bool IsTransactionControl(TransactionRole role) {
    // An implicit commit is left out because the statement behind it does work of its own besides
    // ending the transaction.
    return role != TransactionRole::kNone && role != TransactionRole::kImplicitCommit;
}

// Judges by the leading words, so the order of the tests counts: forms that share a first word,
// such as BEGIN NOT ATOMIC or ROLLBACK TO, are told apart before the general answer is given.
TransactionRole RoleOf(std::string_view statementText, Dialect dialect, Quoting quoting) {
    using R = TransactionRole;
    constexpr std::size_t kWordsLooked = 8;
    const std::vector<std::string> words = CodeWords(statementText, dialect, quoting, kWordsLooked);
    const auto word = [&](std::size_t i) { return WordAt(words, i); };
    const bool mysql = dialect == Dialect::kMysql;
    const bool sqlite = dialect == Dialect::kSqlite;
    const std::string_view first = word(0);
    const auto ending = [&] {
        if (IsOneOf(word(1), {"PREPARED"})) return R::kControl;  // another, prepared one
        return HasAndChain(words) ? R::kEndsAndOpens : R::kEnds;
    };
    if (first == "BEGIN") {
        if (mysql && word(1) == "NOT" && word(2) == "ATOMIC") return R::kNone;
        return R::kOpens;
    }
    if (first == "START") return word(1) == "TRANSACTION" ? R::kOpens : R::kNone;
    // On MariaDB and MySQL a leading END is not taken for a commit.
    if (first == "COMMIT" || first == "ABORT" || (first == "END" && !mysql)) return ending();
    if (first == "ROLLBACK")
        return std::ranges::find(words, "TO") != words.end() ? R::kControl : ending();
    if (first == "PREPARE")
        return dialect == Dialect::kPostgres && word(1) == "TRANSACTION" ? R::kEnds : R::kNone;
    if (first == "SAVEPOINT") return sqlite ? R::kSavepoint : R::kControl;
    if (first == "RELEASE") return sqlite ? R::kRelease : R::kControl;
    if (first == "SET") {
        // Steps over scope words: SET @@SESSION.autocommit = 1 reads as SET, SESSION, AUTOCOMMIT,
        // 1, so the name is found at 2 and its value at 3. Any other word ends the search, and a
        // value not known to mean on counts as off.
        for (std::size_t i = 1; i < 4; ++i) {
            if (word(i) == "TRANSACTION" || word(i) == "CHARACTERISTICS") return R::kControl;
            if (mysql && word(i) == "AUTOCOMMIT")
                return IsOneOf(word(i + 1), {"1", "ON", "TRUE"}) ? R::kAutocommitOn
                                                                 : R::kAutocommitOff;
            if (!IsOneOf(word(i), {"SESSION", "LOCAL", "GLOBAL"})) break;
        }
        return R::kNone;
    }
    if (mysql && first == "XA") {
        if (IsOneOf(word(1), {"START", "BEGIN"})) return R::kOpens;
        if (IsOneOf(word(1), {"COMMIT", "ROLLBACK", "PREPARE"})) return R::kEnds;
        return R::kControl;
    }
    if (mysql &&
        IsOneOf(first, {"CREATE", "ALTER", "DROP", "RENAME", "TRUNCATE", "GRANT", "REVOKE", "LOCK",
                        "ANALYZE", "OPTIMIZE", "REPAIR", "INSTALL", "UNINSTALL"})) {
        // Temporary tables come and go inside a transaction.
        for (std::size_t i = 1; i < 4; ++i)
            if (word(i) == "TEMPORARY") return R::kNone;
        return R::kImplicitCommit;
    }
    return R::kNone;
}

bool IsDataChange(std::string_view statementText, Dialect dialect, Quoting quoting) {
    const auto change = [](std::string_view word) {
        return IsOneOf(word, {"UPDATE", "INSERT", "DELETE", "MERGE"});
    };
    // A WITH's own statement follows its queries, so every word is looked
    // at; a locking SELECT (FOR UPDATE) passes too, and runs in a block as well.
    const std::vector<std::string> words =
        CodeWords(statementText, dialect, quoting, std::numeric_limits<std::size_t>::max());
    if (words.empty()) return false;
    // Words of a WITH are tested wherever they stand, so the answer may be yes for a query that
    // only uses such a word as a name.
    if (words.front() == "WITH") return std::ranges::any_of(words, change);
    return change(words.front());
}

Batch SplitBatch(std::string_view text, Dialect dialect, Quoting quoting) {
    Batch batch;
    // The splitter sets only bounds and doubt; roles come afterwards, when each part is complete
    // and can be read on its own.
    Splitter(text, dialect, quoting, true).Run(0, batch);
    for (BatchPart& part : batch.parts)
        part.role = RoleOf(text.substr(part.begin, part.end - part.begin), dialect, quoting);
    return batch;
}

std::optional<std::size_t> FindOpenTransaction(const Batch& batch) {
    using R = TransactionRole;
    std::optional<std::size_t> openedAt;  // the open transaction's first statement
    bool autocommitOff = false;
    int savepoints = 0;  // SQLite: the savepoints of one that a SAVEPOINT opened
    for (const BatchPart& part : batch.parts) {
        switch (part.role) {
            case R::kOpens:
            case R::kEndsAndOpens:
                // A BEGIN inside an open transaction keeps the earlier start, while COMMIT AND
                // CHAIN ends the old one and so becomes the start of the new one itself.
                if (!openedAt || part.role == R::kEndsAndOpens) openedAt = part.begin;
                savepoints = 0;
                break;
            case R::kEnds:
            case R::kImplicitCommit:
                openedAt.reset();
                savepoints = 0;
                break;
            case R::kAutocommitOff:
                autocommitOff = true;
                break;
            case R::kAutocommitOn:
                // Turning autocommit on ends a transaction only if this batch had turned it off;
                // after a plain BEGIN with autocommit on, it stays open.
                if (autocommitOff) openedAt.reset();
                autocommitOff = false;
                break;
            case R::kSavepoint:
                // SAVEPOINT a; SAVEPOINT b; RELEASE b; RELEASE a counts 1, 2, 1, 0 and closes.
                // After BEGIN the count stays 0, so a RELEASE leaves that transaction open.
                if (!openedAt) {
                    openedAt = part.begin;
                    savepoints = 1;
                } else if (savepoints > 0) {
                    ++savepoints;
                }
                break;
            case R::kRelease:
                // Errs towards open: RELEASE of an outer name also ends the inner ones.
                if (savepoints > 0 && --savepoints == 0) openedAt.reset();
                break;
            case R::kControl:
                break;
            case R::kNone:
                // After a COMMIT with autocommit still off, the next ordinary statement opens a
                // transaction again, so the start moves to that statement.
                if (autocommitOff && !openedAt) openedAt = part.begin;
                break;
        }
    }
    return openedAt;
}

std::optional<std::size_t> FindCommentInBody(std::string_view joined,
                                             std::span<const std::size_t> lineStarts,
                                             Dialect dialect, Quoting quoting) {
    if (dialect != Dialect::kPostgres && dialect != Dialect::kMysql) return std::nullopt;
    // At the top level each character is its own origin. The extra entry serves a piece that ends
    // at the end of the text.
    std::vector<std::size_t> origin(joined.size() + 1);
    for (std::size_t i = 0; i < origin.size(); ++i) origin[i] = i;
    return CommentInBodies(joined, origin, lineStarts, dialect, quoting, false, 0);
}

}  // namespace statement
