// The statement that runs is the one written, through the built zandorex on
// SQLite, PostgreSQL and MariaDB: markers count only in code, the driver
// counts them too, and no line comment runs over the lines joined after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/driver_run.h"
#include "tests/e2e/e2e_job.h"

namespace {

const char* const kUnchanged = "1|0|a,2|0|b,3|0|c";

struct Driver {
    const char* kind;
    const char* dbSys;
    // Statements in the database's own quoting: each changes row 1 when
    // :parm02 alone is bound (value 1), row 2 when :parm01 in the quoted or
    // commented text were taken for a marker too (value 2).
    std::vector<std::pair<const char*, std::string>> hiddenMarkers;
    const char* lineComment;  // the dialect's other line comment, or nullptr
    // A value too long for its column: the exit code, the rows after it.
    int tooLong;
    const char* tooLongRows;
    // What the statement sees of a ZANDOREX_TIMEOUT of 3000000 seconds.
    const char* timeoutSeen;
};

void PrintTo(const Driver& d, std::ostream* os) {
    *os << d.kind;
}

const std::string kLiteral = "UPDATE e2e_int SET t = 'note :parm01' WHERE id = :parm02";
const std::string kBlockComment =
    "UPDATE e2e_int SET t = 'note :parm01' /* old id :parm01 */ WHERE id = :parm02";
const std::string kDashComment =
    "UPDATE e2e_int SET t = 'note :parm01' WHERE id = :parm02 -- not :parm01";

const Driver kDrivers[] = {
    {"sqlite",
     "SQLITE",
     {{"literal", kLiteral},
      {"block comment", kBlockComment},
      {"dash comment", kDashComment},
      {"quoted identifier",
       "UPDATE e2e_int SET t = (SELECT 'note :parm01' AS \"a:parm01\") WHERE id = :parm02"},
      {"bracketed identifier",
       "UPDATE e2e_int SET t = (SELECT 'note :parm01' AS [a:parm01]) WHERE id = :parm02"}},
     nullptr,
     0,  // SQLite keeps the length it was given
     "1|0|xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,2|0|b,3|0|c",
     "none"},
    {"postgres",
     "POSTGRES",
     {{"literal", kLiteral},
      {"block comment", kBlockComment},
      {"dash comment", kDashComment},
      {"quoted identifier",
       "UPDATE e2e_int SET t = (SELECT 'note :parm01' AS \"a:parm01\") WHERE id = :parm02"},
      {"dollar quote", "UPDATE e2e_int SET t = $q$note :parm01$q$ WHERE id = :parm02"},
      {"escaped quote", "UPDATE e2e_int SET t = E'\\' note :parm01' WHERE id = :parm02"},
      {"nested comment",
       "UPDATE e2e_int SET t = 'note :parm01' /* a /* :parm01 */ :parm01 */ "
       "WHERE id = :parm02"}},
     nullptr,
     1,  // 22001, psqlODBC's native error 1
     kUnchanged,
     "2147483s"},
    {"mariadb",
     "MARIADB",
     {{"literal", kLiteral},
      {"block comment", kBlockComment},
      {"dash comment", kDashComment},
      {"quoted identifier",
       "UPDATE e2e_int SET t = (SELECT 'note :parm01' AS `a:parm01`) WHERE id = :parm02"},
      {"double quotes are a string", "UPDATE e2e_int SET t = \"note :parm01\" WHERE id = :parm02"},
      {"escaped quote", "UPDATE e2e_int SET t = '\\' note :parm01' WHERE id = :parm02"},
      {"hash comment", "UPDATE e2e_int SET t = 'note :parm01' WHERE id = :parm02 # :parm01"}},
     "#",
     255,  // 22001, native 1406, whose low 8 bits read as a shell's 126
     kUnchanged,
     "none"},
};

class IntegrityRun : public DriverRun<Driver> {
protected:
    void SetUp() override { SetUpTable("e2e_int", "n INTEGER, t VARCHAR(40)"); }
    // Section S with these lines, run with args after "S sys.ini".
    ProcessResult RunLines(const std::vector<std::string>& lines,
                           const std::vector<std::string>& args) {
        std::string file = "[S]\n";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "SQL%03zu=", i + 1);
            file += key + T(lines[i]) + "\n";
        }
        job_->WriteStatementFile(GetParam().dbSys, file);
        std::vector<std::string> all = {"S", "sys.ini"};
        all.insert(all.end(), args.begin(), args.end());
        return job_->Run(all);
    }
};

// Case 1 and 2 of the old behaviour: the hidden :parm01 took value 1's
// place, and row 2 changed.
TEST_P(IntegrityRun, MarkersInQuotesAndCommentsAreText) {
    for (const auto& [name, text] : GetParam().hiddenMarkers) {
        SCOPED_TRACE(name);
        Reset();
        const ProcessResult r = RunLines({text}, {"2", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string first = Rows().substr(0, Rows().find(','));
        EXPECT_NE(first.find("note :parm01"), std::string::npos) << Rows();
        EXPECT_EQ(Rows().substr(Rows().find(',')), ",2|0|b,3|0|c");
    }
}

// What the driver sees must be what is bound: a '?' that a $parm value
// brought, or markers in a text of two statements, are refused unsent.
TEST_P(IntegrityRun, MarkersTheDriverWouldMiscountAreRefused) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> args;
        const char* cause;
    } cases[] = {
        {"a '?' from a raw value",
         {"UPDATE e2e_int SET t = $parm01 WHERE id = :parm02"},
         {"?", "1", "/D"},
         "der Treiber sieht 2"},
        {"markers in two statements",
         {"UPDATE e2e_int SET n = 1 WHERE id = :parm01;", "UPDATE e2e_int SET n = 2 WHERE id = 3"},
         {"1", "/D"},
         "2 Anweisungen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const ProcessResult r = RunLines(c.lines, c.args);
        EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("\n SQL-Fehler : -1\n"), std::string::npos) << r.out;
        EXPECT_EQ(Rows(), kUnchanged);
    }
}

// Case 3 of the old behaviour: the lines joined with a blank, the comment ran
// over the WHERE and every row changed.
TEST_P(IntegrityRun, NoCommentSwallowsALaterLine) {
    const Driver& d = GetParam();
    std::vector<std::string> comments = {"--"};
    if (d.lineComment) comments.emplace_back(d.lineComment);
    for (const std::string& comment : comments) {
        SCOPED_TRACE(comment);
        Reset();
        ProcessResult r = RunLines(
            {"UPDATE e2e_int SET n = 5 " + comment + " mark as done", "WHERE id = $parm01"},
            {"2", "/D"});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_NE(r.out.find("\nSQL-Statement :\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SQL-Statement modifiziert"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("Kommentar in SQL001"), std::string::npos) << r.err;
        EXPECT_EQ(Rows(), kUnchanged);

        // In the last line, or as /* */, it runs; "--" in a literal is no comment.
        r = RunLines({"UPDATE e2e_int SET n = 5, t = 'x -- y' /* done */",
                      "WHERE id = $parm01 " + comment + " done"},
                     {"2"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(Rows(), "1|0|a,2|5|x -- y,3|0|c");
    }
}

// No line of the statement is dropped, cut or left open: a key SQLn after
// the one that ended it, a NUL byte, or a literal, identifier or /* */ comment
// that the text leaves open is refused before anything is sent, with the
// section and key named; the near neighbours run.
TEST_P(IntegrityRun, NoLineDroppedCutOrLeftOpen) {
    using namespace std::string_literals;
    const std::string kind = GetParam().kind;
    const std::string update = "SQL001=UPDATE e2e_int SET n = 5\n";
    const std::string where = "WHERE id = $parm01\n";
    const struct {
        const char* name;
        const char* kinds;  // the drivers it runs on; nullptr: all
        std::string lines;  // section S
        const char* key;    // the key the cause names; nullptr: it runs
        const char* rows;   // after a run that runs
    } cases[] = {
        {"a gap", nullptr, update + "SQL003=" + where, "SQL003", nullptr},
        {"an empty key", nullptr, update + "SQL002=\nSQL003=" + where, "SQL003", nullptr},
        {"an empty quoted key", nullptr, update + "SQL002=\"\"\nsql0003=" + where, "sql0003",
         nullptr},
        {"keys that end", nullptr, update + "SQL002=" + where + "SQL003=\nSQL004=\"\"\n", nullptr,
         "1|0|a,2|5|b,3|0|c"},
        {"a later key that is no line", nullptr, update + "SQL002=" + where + "NOTE=SQL004\n",
         nullptr, "1|0|a,2|5|b,3|0|c"},
        {"a NUL byte", nullptr, "SQL001=UPDATE e2e_int SET n = 5 \0 WHERE id = $parm01\n"s,
         "SQL001", nullptr},
        {"an open /*", nullptr, "SQL001=UPDATE e2e_int SET n = 5 /* mark done\nSQL002=" + where,
         "SQL001", nullptr},
        {"a closed /* */", nullptr,
         "SQL001=UPDATE e2e_int SET n = 5 /* mark done */\nSQL002=" + where, nullptr,
         "1|0|a,2|5|b,3|0|c"},
        {"an open '", nullptr, "SQL001=UPDATE e2e_int SET t = 'x\nSQL002=" + where, "SQL001",
         nullptr},
        {"a ' closed in the next line", nullptr,
         "SQL001=UPDATE e2e_int SET t = 'x\nSQL002=y' " + where, nullptr, "1|0|a,2|0|x y,3|0|c"},
        {"an open \"", nullptr,
         "SQL001=UPDATE e2e_int SET n = 5\nSQL002=" + where + "SQL003=AND \"a\n", "SQL003",
         nullptr},
        {"a closed \"", "sqlite postgres", "SQL001=UPDATE e2e_int SET \"n\" = 5\nSQL002=" + where,
         nullptr, "1|0|a,2|5|b,3|0|c"},
        {"an open dollar quote", "postgres", "SQL001=UPDATE e2e_int SET t = $q$x\nSQL002=" + where,
         "SQL001", nullptr},
        {"a closed dollar quote", "postgres",
         "SQL001=UPDATE e2e_int SET t = $q$x$q$\nSQL002=" + where, nullptr, "1|0|a,2|0|x,3|0|c"},
        {"a quote in the last line's comment", nullptr,
         update + "SQL002=" + where + "SQL003=-- it's\n", nullptr, "1|0|a,2|5|b,3|0|c"},
    };
    for (const auto& c : cases) {
        if (c.kinds && std::string(c.kinds).find(kind) == std::string::npos) continue;
        SCOPED_TRACE(c.name);
        Reset();
        job_->WriteStatementFile(GetParam().dbSys, "[S]\n" + T(c.lines) + "[T]\nSQL002=x\n");
        // zandorex-check goes the run's path: it fails what the run refuses
        // before sending, and what it passes the run sends.
        const ProcessResult check = job_->Check({"S", "sys.ini", "--connect", "2"});
        EXPECT_EQ(Rows(), kUnchanged);
        ProcessResult r = job_->Run({"S", "sys.ini", "2", "/D"});
        if (!c.key) {
            EXPECT_EQ(check.exitCode, 0) << check.out;
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_EQ(Rows(), c.rows);
            continue;
        }
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        const std::string named = "Sektion [S]: ";
        // After the statement as read, before anything is put in or sent.
        EXPECT_NE(r.out.find("\nSQL-Statement :\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SQL-Statement modifiziert"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(" ") + c.key + " "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": nicht ausgeführt; "), std::string::npos) << r.err;
        r = job_->Run({"S", "sys.ini", "2"});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(named) && r.err.find('\n') + 1 == r.err.size()) << r.err;
        EXPECT_EQ(Rows(), kUnchanged);
        EXPECT_EQ(check.exitCode, 2) << check.out;
        EXPECT_NE(check.out.find(named), std::string::npos) << check.out;
        EXPECT_NE(check.out.find(std::string(" ") + c.key + " "), std::string::npos);
    }
}

// The refusals of the run and of the check are one path: markers in a
// batch, a comment that swallows a later line; a misspelt column, which the
// run finds only when it sends, the check finds with --connect, nothing run.
TEST_P(IntegrityRun, TheCheckFailsWhatTheRunRefusesOrTheDatabaseWould) {
    const struct {
        const char* name;
        std::string lines;
        int runExit;      // the run's status
        const char* why;  // in the check's output
    } cases[] = {
        {"markers in a batch",
         "SQL001=UPDATE e2e_int SET n = 5 WHERE id = :parm01; UPDATE e2e_int SET n = 6\n", 255,
         " Anweisungen und :parm-Markern: nicht gesendet"},
        {"a swallowing comment",
         "SQL001=UPDATE e2e_int SET n = 5 -- done\nSQL002=WHERE id = :parm01\n", 3,
         "reicht über die folgenden Zeilen"},
        {"a misspelt column", "SQL001=UPDATE e2e_int SET nn = 5 WHERE id = :parm01\n", -1,
         "\nAnweisung: die Datenbank lehnt sie ab: ODBC-Fehler: SQLSTATE "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        job_->WriteStatementFile(GetParam().dbSys, "[S]\n" + T(c.lines));
        const ProcessResult check = job_->Check({"S", "sys.ini", "--connect", "2"});
        EXPECT_EQ(check.exitCode, 2) << check.out;
        EXPECT_NE(check.out.find(c.why), std::string::npos) << check.out;
        EXPECT_EQ(Rows(), kUnchanged);
        const ProcessResult r = job_->Run({"S", "sys.ini", "2"});
        if (c.runExit >= 0)
            EXPECT_EQ(r.exitCode, c.runExit) << r.err;
        else
            EXPECT_NE(r.exitCode, 0) << r.err;  // the database's own status
        EXPECT_EQ(Rows(), kUnchanged);
    }
}

// The check gives the run's answer, with and without --connect: it reads
// the text as the data source's database does (told by its driver, not by
// connecting), and where the driver would cut one statement at its ';' the
// database's verdict waits for the run.
TEST_P(IntegrityRun, TheCheckGivesTheRunsAnswer) {
    const std::string kind = GetParam().kind;
    const struct {
        const char* name;
        const char* kinds;
        std::string lines;  // section S
        int runExit;        // 0, or the status of a refusal before sending
    } cases[] = {
        {"a hash comment over the WHERE", "mariadb",
         "SQL001=UPDATE e2e_int SET t = 'x' # note\nSQL002=WHERE id = :parm01\n", 3},
        {"a backslash quote", "mariadb",
         "SQL001=UPDATE e2e_int SET t = 'it\\'s' WHERE id = :parm01\n", 0},
        // The session reads standard_conforming_strings on: 'C:\' is closed, and
        // '-- x' a string, so nothing swallows SQL002.
        {"a dash comment after a backslash", "postgres",
         "SQL001=UPDATE e2e_int SET t = 'C:\\' || '-- x'\nSQL002=WHERE id = :parm01\n", 0},
        {"an escape string", "postgres",
         "SQL001=UPDATE e2e_int SET t = E'it\\'s' WHERE id = :parm01\n", 0},
        {"a dollar quote with a quote and dashes", "postgres",
         "SQL001=UPDATE e2e_int SET t = $$it's -- no$$ WHERE id = :parm01\n", 0},
        {"a tagged dollar quote with a ';'", "postgres",
         "SQL001=UPDATE e2e_int SET t = $q$a;b$q$ WHERE id = :parm01\n", 0},
        {"BEGIN ATOMIC", "postgres",
         "SQL001=CREATE OR REPLACE FUNCTION e2e_int_f() RETURNS integer LANGUAGE SQL\n"
         "SQL002=BEGIN ATOMIC SELECT 1; END\n",
         0},
        {"DO INSTEAD with two commands", "postgres",
         "SQL001=CREATE OR REPLACE RULE e2e_int_r AS ON DELETE TO e2e_int WHERE false\n"
         "SQL002=DO INSTEAD (SELECT 1; SELECT 2)\n",
         0},
        {"a bracketed identifier with a quote", "sqlite",
         "SQL001=UPDATE e2e_int SET t = (SELECT 'x' AS [it's]) WHERE id = $parm01\n", 0},
        {"a backquoted identifier with a quote", "sqlite mariadb",
         "SQL001=UPDATE e2e_int SET t = (SELECT 'x' AS `it's`) WHERE id = $parm01\n", 0},
    };
    for (const auto& c : cases) {
        if (std::string(c.kinds).find(kind) == std::string::npos) continue;
        SCOPED_TRACE(c.name);
        Reset();
        job_->WriteStatementFile(GetParam().dbSys, "[S]\n" + T(c.lines));
        const int checkExit = c.runExit == 0 ? 0 : 2;
        for (const std::vector<std::string>& call :
             {std::vector<std::string>{"S", "sys.ini", "2"},
              std::vector<std::string>{"S", "sys.ini", "2", "--connect"},
              std::vector<std::string>{"--connect", "S", "sys.ini", "2"}}) {
            const ProcessResult check = job_->Check(call);
            EXPECT_EQ(check.exitCode, checkExit) << call.back() << "\n" << check.out << check.err;
        }
        const ProcessResult connected = job_->Check({"S", "sys.ini", "--connect", "2"});
        if (std::string(c.name).starts_with("BEGIN") || std::string(c.name).starts_with("DO ")) {
            EXPECT_NE(connected.out.find("\nAnweisung: eine Anweisung für die Datenbank, die der "
                                         "Treiber beim Vorbereiten an ihren ';' teilt; "),
                      std::string::npos)
                << connected.out;
        }
        EXPECT_EQ(Rows(), kUnchanged);
        const ProcessResult r = job_->Run({"S", "sys.ini", "2"});
        EXPECT_EQ(r.exitCode, c.runExit) << r.out << r.err;
    }
}

// Case 7 of the old behaviour: MariaDB's 1406 (data too long) gave exit 126,
// which shells use for "cannot execute".
TEST_P(IntegrityRun, NoNativeErrorReadsAsAShellStatus) {
    Reset();
    const ProcessResult r =
        RunLines({"UPDATE e2e_int SET t = :parm01 WHERE id = 1"}, {std::string(50, 'x')});
    EXPECT_EQ(r.exitCode, GetParam().tooLong) << r.out << r.err;
    EXPECT_EQ(Rows(), GetParam().tooLongRows);
}

// Case 8 of the old behaviour: psqlODBC sent a negative statement_timeout,
// which the server refused, and ran the statement without one. MariaDB's
// driver refuses the attribute and SQLite's ignores it.
TEST_P(IntegrityRun, TheDriversTimeoutIsOneItCanHold) {
    const bool postgres = std::string(GetParam().kind) == "postgres";
    Reset();
    job_->options.env["ZANDOREX_TIMEOUT"] = "3000000";
    const ProcessResult r =
        RunLines({postgres ? "UPDATE e2e_int SET t = current_setting('statement_timeout') "
                             "WHERE id = :parm01"
                           : "UPDATE e2e_int SET t = 'none' WHERE id = :parm01"},
                 {"1"});
    job_->options.env.erase("ZANDOREX_TIMEOUT");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Rows(), std::string("1|0|") + GetParam().timeoutSeen + ",2|0|b,3|0|c");
}

// The texts of real SQL that the join or the reader would change, or that the
// old rules refused falsely, on each driver: read as the session reads them
// (a setting of the data source's own for it, or the server's default),
// refused before anything is sent, or run changing the row asked for only.
TEST_P(IntegrityRun, TextsAreReadAsTheSessionReadsThem) {
    const std::string kind = GetParam().kind;
    const struct {
        const char* name;
        const char* kinds;    // the drivers it runs on
        const char* setting;  // for the data source's session; nullptr: the server's default
        std::vector<std::string> lines;
        int exitCode;
        const char* rows;   // after the run
        const char* cause;  // in the refusal's line; nullptr: it runs
    } cases[] = {
        {"an escaped quote before #",
         "mariadb",
         nullptr,
         {"UPDATE e2e_int SET t = 'Kunde\\'s Auftrag #4711'", "WHERE id = :parm01"},
         0,
         "1|0|a,2|0|Kunde's Auftrag #4711,3|0|c",
         nullptr},
        {"an escaped quote before ;",
         "mariadb",
         nullptr,
         {"UPDATE e2e_int SET t = 'it\\'s; ok' WHERE id = :parm01"},
         0,
         "1|0|a,2|0|it's; ok,3|0|c",
         nullptr},
        {"no backslash escapes: the # starts a comment",
         "mariadb",
         "InitStmt = SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
         {"UPDATE e2e_int SET t = 'Kunde\\'s Auftrag #4711'", "WHERE id = :parm01"},
         3,
         kUnchanged,
         "Kommentar in SQL001"},
        {"ANSI quotes: a quoted column",
         "mariadb",
         "InitStmt = SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')",
         {"UPDATE e2e_int SET \"t\" = 'x -- y'", "WHERE id = :parm01"},
         0,
         "1|0|a,2|0|x -- y,3|0|c",
         nullptr},
        {"a compound body is one statement",
         "mariadb",
         nullptr,
         {"CREATE OR REPLACE PROCEDURE e2e_int_p ()", "BEGIN", "DECLARE name VARCHAR(10);",
          "SET name = 'hello';", "UPDATE e2e_int SET t = name WHERE id = 2;", "END"},
         0,
         kUnchanged,
         nullptr},
        {"backslash escapes off by default",
         "postgres",
         nullptr,
         {"UPDATE e2e_int SET t = 'a\\\\b\\'cd' WHERE id = :parm01"},
         3,
         kUnchanged,
         "Zeichenkette ohne Abschluss"},
        {"backslash escapes on",
         "postgres",
         "ConnSettings = SET standard_conforming_strings = off",
         {"UPDATE e2e_int SET t = 'a\\\\b\\'cd' WHERE id = :parm01"},
         0,
         "1|0|a,2|0|a\\b'cd,3|0|c",
         nullptr},
        {"a comment in a function body",
         "postgres",
         nullptr,
         {"CREATE FUNCTION e2e_int_del(k int) RETURNS void LANGUAGE sql AS $$",
          "DELETE FROM e2e_int -- only the row asked for", "WHERE id = k", "$$"},
         3,
         kUnchanged,
         "im Rumpf"},
        {"a quoted line",
         "sqlite postgres mariadb",
         nullptr,
         {"UPDATE e2e_int SET t =", "'status'", "WHERE id = :parm01"},
         3,
         kUnchanged,
         "SQL002 steht ganz in einfachen"},
        {"a quoted line kept",
         "sqlite postgres mariadb",
         nullptr,
         {"UPDATE e2e_int SET t =", "\"'status'\"", "WHERE id = :parm01"},
         0,
         "1|0|a,2|0|status,3|0|c",
         nullptr},
        {"a transaction left open",
         "sqlite postgres",
         nullptr,
         {"BEGIN; UPDATE e2e_int SET n = n + 1 WHERE id = :parm01"},
         3,
         kUnchanged,
         "Transaktion aus SQL001"},
        {"a transaction left open",
         "mariadb",
         nullptr,
         {"START TRANSACTION;", "UPDATE e2e_int SET n = n + 1 WHERE id = :parm01"},
         3,
         kUnchanged,
         "Transaktion aus SQL001"},
        {"a transaction ended",
         "sqlite postgres",
         nullptr,
         {"BEGIN; UPDATE e2e_int SET n = 7 WHERE id = 2; COMMIT"},
         0,
         "1|0|a,2|7|b,3|0|c",
         nullptr},
        {"no row in a transaction",
         "sqlite postgres",
         nullptr,
         {"BEGIN; UPDATE e2e_int SET n = 7 WHERE id = 99; COMMIT"},
         100,
         kUnchanged,
         nullptr},
        {"no row",
         "sqlite postgres mariadb",
         nullptr,
         {"UPDATE e2e_int SET n = 7 WHERE id = :parm01 + 97"},
         100,
         kUnchanged,
         nullptr},
        {"no row deleted",
         "sqlite postgres mariadb",
         nullptr,
         {"DELETE FROM e2e_int WHERE id = :parm01 + 97"},
         100,
         kUnchanged,
         nullptr},
    };
    for (const auto& c : cases) {
        if (std::string(c.kinds).find(kind) == std::string::npos) continue;
        SCOPED_TRACE(c.name);
        std::vector<ServerInfo> servers;
        if (kind != "sqlite") {
            servers.push_back(LoadServer(kind));
            if (c.setting) servers[0].odbcIniSection += std::string(c.setting) + "\n";
        }
        WriteOdbcIni(job_->dir(), servers);
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(debug ? "/D" : "quiet");
            Reset();
            std::vector<std::string> args = {"2"};
            if (debug) args.emplace_back("/D");
            const ProcessResult r = RunLines(c.lines, args);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
            EXPECT_EQ(Rows(), c.rows);
            if (c.cause) {
                EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
                EXPECT_EQ(r.out.find("SQL-Statement modifiziert"), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.err.find("nicht ausgefuehrt"), std::string::npos) << r.err;
            }
        }
    }
    // The refused body never reached the server; the compound one was
    // created, and the run lived to say so.
    if (kind == "postgres") {
        EXPECT_EQ(probe_->Query(T("SELECT count(*) FROM pg_proc WHERE proname = 'e2e_int_del'")),
                  "0");
    }
    if (kind == "mariadb") {
        EXPECT_EQ(probe_->Query(T("SELECT count(*) FROM information_schema.routines WHERE "
                                  "routine_name = 'e2e_int_p'")),
                  "1");
        probe_->Exec({T("DROP PROCEDURE e2e_int_p")});
    }
}

// A statement file saved as UTF-16 holds no section this build can read:
// the line says why, not "no section".
TEST_P(IntegrityRun, AUtf16StatementFileIsNamedSo) {
    if (std::string(GetParam().kind) != "sqlite") GTEST_SKIP();
    Reset();
    std::string utf16 = "\xFF\xFE";
    for (const char c : T("[S]\r\nSQL001=UPDATE e2e_int SET n = 5 WHERE id = 2\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    job_->Write("ZANDOREX.SQLITE.INI", utf16);
    const ProcessResult r = job_->Run({"S", "sys.ini", "2"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("ist UTF-16-kodiert"), std::string::npos) << r.err;
    EXPECT_EQ(Rows(), kUnchanged);
}

// SQLite's driver runs a batch that starts with BEGIN as one call and gives
// one result for it with a count of 0: the trace counts what the batch
// changed all the same, rolled back or not, and only that.
TEST_P(IntegrityRun, ATransactionBatchShowsTheRowsItChanged) {
    if (std::string(GetParam().kind) != "sqlite") GTEST_SKIP();
    const struct {
        std::string text;
        int exitCode;
        const char* rows;
        const char* count;
    } cases[] = {
        {"BEGIN; DELETE FROM e2e_int WHERE id = 1; COMMIT", 0, "2|0|b,3|0|c", "1"},
        {"BEGIN; UPDATE e2e_int SET n = 1; DELETE FROM e2e_int WHERE id = 3; COMMIT", 0,
         "1|1|a,2|1|b", "4"},
        {"BEGIN; UPDATE e2e_int SET n = 1 WHERE id = 2; ROLLBACK", 0, kUnchanged, "1"},
        {"BEGIN; DELETE FROM e2e_int WHERE id = 99; COMMIT", 100, kUnchanged, "0"},
        // DDL changes no row either: that is no "no row".
        {"BEGIN; CREATE TABLE e2e_int_x (a); DROP TABLE e2e_int_x; COMMIT", 0, kUnchanged, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        const ProcessResult r = RunLines({c.text}, {"/D"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_NE(r.err.find(std::string("Betroffene Zeilen: ") + c.count + "\n"),
                  std::string::npos)
            << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, IntegrityRun, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
