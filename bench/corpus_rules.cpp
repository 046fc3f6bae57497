// The statement rules measured on SQL that nobody here wrote: each statement
// of the files given is stored as one section, line for line, read back by
// the statement file's reader and judged as the set-up judges it. Prints the
// refusals per rule, and with --show RULE the texts one rule refuses.
//
// Usage: bench-corpus-rules postgres|mysql [--show RULE] FILE...
//   postgres: psql scripts (PostgreSQL's regression SQL); lines starting
//             with a backslash are psql's and left out.
//   mysql:    mysqltest scripts (MariaDB's mysql-test); its commands, and
//             DELIMITER, are followed as mysqltest does.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "statement/integrity.h"
#include "statement/lexer.h"
#include "statement/statement.h"

namespace {

using statement::Dialect;

// Binary mode keeps the bytes as they are, line ends included. A file that cannot be opened reads
// as empty: it still counts among the files but adds no statement.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result is a view into the caller's text, so that text must outlive it. The casts to unsigned
// char are needed because isspace is undefined for negative char values, which bytes above 127 can
// be.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Gives the leading run of letters, digits and underscores in lower case, so "SELECT(1)" gives
// "select". A text that begins with other characters, such as "(SELECT 1)", gives an empty word.
std::string FirstWord(std::string_view s) {
    s = Trim(s);
    std::size_t end = 0;
    while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_'))
        ++end;
    return Lower(s.substr(0, end));
}

// The statements of a psql script, as the server splits them.
std::vector<std::string> PostgresStatements(const std::string& file) {
    // getline drops the line break, so it is put back here: AsSection later splits each statement
    // into keys at these breaks.
    std::string sql;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (!Trim(line).starts_with('\\')) sql += line + "\n";
    std::vector<std::string> statements;
    const auto batch = statement::SplitBatch(sql, Dialect::kPostgres, {false, false});
    for (const auto& part : batch.parts)
        statements.push_back(sql.substr(part.begin, part.end - part.begin));
    return statements;
}

// The statements of a mysqltest script: text up to the delimiter at a line's
// end, mysqltest's own commands left out.
std::vector<std::string> MysqlStatements(const std::string& file) {
    // Compared with the result of FirstWord, so an entry must be in lower case to match. The words
    // eval, send and query_vertical are handled before this list is searched, because SQL follows
    // them.
    static const std::vector<std::string> kCommands = {"let",
                                                       "connect",
                                                       "connection",
                                                       "disconnect",
                                                       "source",
                                                       "echo",
                                                       "sleep",
                                                       "real_sleep",
                                                       "inc",
                                                       "dec",
                                                       "if",
                                                       "while",
                                                       "end",
                                                       "error",
                                                       "replace_result",
                                                       "replace_column",
                                                       "replace_regex",
                                                       "exec",
                                                       "system",
                                                       "perl",
                                                       "query_vertical",
                                                       "send",
                                                       "reap",
                                                       "eval",
                                                       "die",
                                                       "skip",
                                                       "exit",
                                                       "vertical_results",
                                                       "horizontal_results",
                                                       "sorted_result",
                                                       "change_user",
                                                       "save_master_pos",
                                                       "sync_slave_with_master",
                                                       "shutdown_server",
                                                       "remove_file",
                                                       "write_file",
                                                       "append_file",
                                                       "cat_file",
                                                       "file_exists",
                                                       "copy_file",
                                                       "move_file",
                                                       "mkdir",
                                                       "rmdir",
                                                       "list_files",
                                                       "character_set",
                                                       "ping",
                                                       "result_format",
                                                       "query_attributes",
                                                       "lowercase_result",
                                                       "delimiter",
                                                       "send_eval",
                                                       "query_get_value"};
    std::vector<std::string> statements;
    // The delimiter in force holds from one line to the next until a delimiter command changes it;
    // each file starts again with the semicolon.
    std::string delimiter = ";";
    std::string current;
    bool inPerl = false;
    std::istringstream lines(file);
    for (std::string raw; std::getline(lines, raw);) {
        const std::string_view line = Trim(raw);
        // Set for perl, write_file and append_file alike: the lines that follow are no SQL and are
        // skipped up to and including a line that is just EOF.
        if (inPerl) {
            if (line == "EOF") inPerl = false;
            continue;
        }
        // Comments, closing braces and commands are recognised only where a statement could begin.
        // Once text has been gathered, a line starting with # or -- belongs to the statement and
        // is kept, as the comment rules are to see it.
        if (current.empty()) {
            if (line.empty() || line.starts_with('#') || line == "}" || line.starts_with("}"))
                continue;
            // A command written with two dashes ends with its line and needs no delimiter. An SQL
            // comment in this place looks the same and is left out with it.
            if (line.starts_with("--")) {
                const std::string word = FirstWord(line.substr(2));
                if (word == "perl" || word == "write_file" || word == "append_file") inPerl = true;
                if (word == "delimiter") delimiter = std::string(Trim(line.substr(2 + 9)));
                continue;
            }
            const std::string word = FirstWord(line);
            if (word == "delimiter") {
                // The 9 is the length of the word delimiter. The command itself ends with the old
                // delimiter, which has to come off before the new one is taken: with ; in force,
                // "delimiter //;" sets //, and with // in force, "delimiter ;//" sets ; again.
                std::string rest(Trim(line.substr(9)));
                if (rest.ends_with(delimiter)) rest.resize(rest.size() - delimiter.size());
                delimiter = std::string(Trim(rest));
                continue;
            }
            if (word == "perl" || word == "write_file" || word == "append_file") {
                inPerl = true;
                continue;
            }
        }
        current += raw + "\n";
        // Only the end of a line is tested, so "SELECT 1; SELECT 2;" on one line stays one text
        // and reaches the rules as a batch. The line just added is the last of current, so the
        // trimmed text ends with the same delimiter and remove_suffix cuts exactly that.
        if (Trim(raw).ends_with(delimiter)) {
            std::string_view text = Trim(current);
            text.remove_suffix(delimiter.size());
            const std::string word = FirstWord(text);
            // text is a view into current, so the copy must be made before current is cleared.
            std::string keep(text);
            current.clear();
            // These commands carry the SQL behind their name: "eval SELECT 1" is kept as "SELECT
            // 1". Other commands are dropped whole below, and so is a text without a first word.
            if (word == "eval" || word == "send" || word == "query_vertical") {
                keep = std::string(Trim(std::string_view(keep).substr(word.size())));
            } else if (std::ranges::find(kCommands, word) != kCommands.end() || word.empty()) {
                continue;
            }
            if (!Trim(keep).empty()) statements.push_back(keep);
        }
    }
    // Text still waiting for its delimiter at the end of the file is not returned.
    return statements;
}

// One statement stored as a section: each line of its text a key, blank
// lines left out, as nobody can store one.
std::string AsSection(const std::string& sql) {
    // The section name must be the one main passes to Parse. The number grows only for lines that
    // are stored, so the keys have no gap: of "SELECT 1", a blank line and "FROM t", the last gets
    // key number 2. A gap would end the reading loop in main early and cut the statement short.
    std::string file = "[S]\n";
    std::istringstream lines(sql);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);) {
        if (Trim(line).empty()) continue;
        file += statement::LineKey(++n) + "=" + line + "\n";
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench-corpus-rules postgres|mysql [--show RULE] FILE...\n";
        return 2;
    }
    const std::string_view which = argv[1];
    const Dialect dialect = which == "mysql" ? Dialect::kMysql : Dialect::kPostgres;
    // The first quoting listed for the dialect stands for the session. The open-piece,
    // open-transaction and unsure-count rules are judged under it alone, the others also under
    // further readings or without regard to quoting.
    const statement::Quoting session = statement::QuotingsOf(dialect).front();
    int first = 2;
    std::string show;
    // The option needs a rule and at least one file behind it, hence five arguments or more
    // counting the program name; the files then start at index 4.
    if (std::string_view(argv[2]) == "--show" && argc > 4) {
        show = argv[3];
        first = 4;
    }
    // Keyed by rule name, so the report comes out sorted by name, and a rule that refused nothing
    // does not appear.
    std::map<std::string, std::size_t> refused;
    std::size_t statements = 0;
    std::size_t files = 0;
    for (int i = first; i < argc; ++i) {
        const std::string file = ReadFile(argv[i]);
        ++files;
        const auto texts =
            dialect == Dialect::kMysql ? MysqlStatements(file) : PostgresStatements(file);
        for (const std::string& sql : texts) {
            const auto values = platform::ProfileValues::Parse(AsSection(sql), "S");
            // A text whose section does not parse is passed over before it is counted, so the
            // total printed at the end covers only statements that were judged.
            if (!values) continue;
            std::string joined;
            std::vector<std::size_t> lineStarts;
            std::string quotedKey;
            // Keys are asked for from 1 upwards until one is missing or empty, so the text judged
            // is what the reader gives back, not the original sql.
            for (std::size_t n = 1;; ++n) {
                const auto line = values->Find(statement::LineKey(n));
                if (!line || line->empty()) break;
                // Only the first such key is kept: the statement counts once for this rule however
                // many of its lines qualify.
                if (quotedKey.empty() && values->SingleQuoted(statement::LineKey(n)))
                    quotedKey = statement::LineKey(n);
                // The lines are joined by a blank instead of a line break, which is why a comment
                // meant to end with its line can take in the lines after it. Each start is noted
                // after the blank: "SELECT 1" and "FROM t" become " SELECT 1 FROM t" with starts 1
                // and 10.
                joined += ' ';
                lineStarts.push_back(joined.size());
                joined += *line;
            }
            if (joined.empty()) continue;
            ++statements;
            const auto readings = statement::ReadingsToJudge(joined, dialect, session);
            const bool everyReading = readings.size() > 1;
            // Each rule is noted at most once per statement, but one statement can fall under
            // several rules, so the figures do not add up to a number of refused statements. What
            // is shown is the text as the script has it, with its line breaks, not the joined one.
            const auto note = [&](const std::string& rule, const std::string& detail) {
                ++refused[rule];
                if (rule == show)
                    std::cout << "== " << argv[i] << " " << detail << "\n" << sql << "\n";
            };
            std::optional<std::size_t> swallowing;
            std::optional<std::size_t> body;
            std::size_t count = 0;
            for (const statement::Quoting q : readings) {
                if (auto l = statement::FindSwallowingComment(joined, lineStarts, dialect, q))
                    swallowing = swallowing ? std::min(*swallowing, *l) : *l;
                if (auto l = statement::FindCommentInBody(joined, lineStarts, dialect, q))
                    body = body ? std::min(*body, *l) : *l;
                count = std::max(count, statement::SplitBatch(joined, dialect, q).parts.size());
            }
            // Not a refusal but a tally beside them; it bypasses note, so --show cannot list these
            // texts.
            if (everyReading) ++refused["(text changes the reading)"];
            if (swallowing) note("comment", "line " + std::to_string(*swallowing));
            // Counts what this wider test adds: a statement already noted under "comment" is left
            // out, so the two figures do not overlap.
            if (statement::FindSwallowingCommentAnyQuoting(joined, lineStarts, dialect) &&
                !swallowing)
                note("comment-any-reading-only", "");
            if (body) note("body-comment", "line " + std::to_string(*body));
            if (!quotedKey.empty()) note("single-quoted-line", quotedKey);
            if (statement::FindOpenPiece(joined, lineStarts, dialect, session))
                note("open-piece", "");
            // Split once more under the session's quoting, because the loop above kept only the
            // number of parts and the next rules need the batch itself.
            const auto batch = statement::SplitBatch(joined, dialect, session);
            if (statement::FindOpenTransaction(batch)) note("open-transaction", "");
            if (count > 1) note("several-statements", std::to_string(count));
            // Reached by texts that no reading above split in two, so a statement never counts
            // both here and under "several-statements".
            if (statement::CountStatementsAnyQuoting(joined, dialect) > 1 && count <= 1)
                note("several-by-semicolons-only", "");
            // The detail is the numeric value of the reason, so it follows the order in which
            // Unsure declares its values.
            if (batch.unsure != statement::Unsure::kNone)
                note("unsure-count", std::to_string(static_cast<int>(batch.unsure)));
        }
    }
    std::cout << which << ": " << files << " files, " << statements << " statements\n";
    for (const auto& [rule, n] : refused) std::cout << "  " << rule << ": " << n << "\n";
    // Refusals do not change the exit code: the program measures the rules and does not pass or
    // fail a corpus.
    return 0;
}
