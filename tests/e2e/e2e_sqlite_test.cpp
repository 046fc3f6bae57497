// The whole run through the built zandorex: SQLite through its real ODBC
// driver, and the fake driver for the codes no real driver gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_job.h"

namespace {

// Runs the built programs end to end and compares exit code, standard output and standard error
// with the expected text. The SQLite fixture writes a system file, a statement file and a two-row
// table; its tests start a program in the job's folder and read the table back over a connection
// of their own, so a wrong report cannot hide a wrong change. The second fixture uses a fake
// driver steered by statement text and login, and reads its calls from a log. Both keep the
// programs' environment in job_.options, so a changed key file or locale lasts until the test sets
// it again.
const char* const kStatements =
    "[SETSTATUS]\n"
    "SQL001=UPDATE auftrag SET status = $parm01\n"
    "SQL002=WHERE id = 1\n"
    "\n"
    "[SETNAME]\n"
    "SQL001=UPDATE auftrag SET status = $parm01,\n"
    "SQL002=name = '$parm02' WHERE id = 2\n"
    "\n"
    "[NOROW]\n"
    "SQL001=UPDATE auftrag SET status = 1 WHERE id = 99\n"
    "\n"
    "[MISSING]\n"
    "SQL001=UPDATE fehlt SET status = 1\n"
    "\n"
    "[DOUBLE]\n"
    "SQL001=INSERT INTO auftrag VALUES (1, 0, 'x')\n"
    "\n"
    "[SECONDONLY]\n"
    "SQL002=UPDATE auftrag SET status = 1\n"
    "\n"
    "[EMPTYFIRST]\n"
    "SQL001=\n"
    "SQL002=UPDATE auftrag SET status = 1\n";

// Each test gets a new fixture object and so its own Job, with its own folder and files. Tests
// vary the setup by changing conn_ or the files in the folder and writing the system file again; a
// changed conn_ has no effect on a run until WriteSystemFile is called.
class SqliteRun : public ::testing::Test {
protected:
    // The ODBC configuration is written and applied before the first Probe, because Probe opens
    // the data source by its name. CREATE TABLE has no IF NOT EXISTS and so counts on a database
    // that does not hold the table yet. Both rows start with status 0, which the tests later read
    // as "nothing was changed".
    void SetUp() override {
        job_.WriteSystemFile(conn_);
        // The name given here has to equal the DB_SYSTEM value in conn_, since a run derives the
        // file name from that record: SQLITE leads to ZANDOREX.SQLITE.INI. Besides working
        // statements the text holds sections that fail on purpose, among them SECONDONLY, which
        // lacks SQL001, and EMPTYFIRST, where SQL001 is there but empty.
        job_.WriteStatementFile("SQLITE", kStatements);
        ApplyEnvironment(WriteOdbcIni(job_.dir()));
        Probe(kSqliteDsn, "", "")
            .Exec({"CREATE TABLE auftrag (id INTEGER PRIMARY KEY, status INTEGER, name TEXT)",
                   "INSERT INTO auftrag VALUES (1, 0, 'a'), (2, 0, 'b')"});
    }
    // Returns the whole table as one string, columns joined by '|' and rows by ',', for example
    // "1|0|a,2|0|b" after SetUp. ORDER BY id keeps the text stable, as SQL promises no order
    // without it. Each call opens a new connection, so it sees what a finished run left in the
    // database.
    std::string Rows() {
        return Probe(kSqliteDsn, "", "").Query("SELECT * FROM auftrag ORDER BY id");
    }

    Job job_;
    // The values go into the four records in the order database system, data source, login,
    // password. The SQLite data source works without login and password, so these two serve to
    // show up, or to stay masked, in the output that the tests search.
    Connection conn_{"SQLITE", kSqliteDsn, "zx_user", "zx-geheim-0815"};
};

// Pins the full trace byte by byte and with it the order of a run: the arguments, the connection
// data, the reading of the statement file, the statement as written, the statement with its
// values, and the status. The lines SQL001 and SQL002 are joined with a blank in front of each,
// hence the blank after the opening quote.
TEST_F(SqliteRun, TypicalRunWithTrace) {
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              " Parm = '815'\n" + DbInfoBlock(conn_) +
                  "\nStr GetIniValues\n"
                  "\nSQL-Statement :\n' UPDATE auftrag SET status = $parm01 WHERE id = 1'\n\n"
                  "\nSQL-Statement modifiziert:\n' UPDATE auftrag SET status = 815 WHERE "
                  "id = 1'\n\n"
                  "\n SQL-Fehler : 0\n");
    // The row count goes to standard error, so it does not disturb the trace on standard output,
    // which is compared as a whole above.
    EXPECT_EQ(r.err, "Betroffene Zeilen: 1\n");
    EXPECT_EQ(Rows(), "1|815|a,2|0|b");
}

// The switch is taken out before the arguments are numbered: in "7 /D neu" the value neu is still
// $parm02 and not $parm03. That is why one expected text serves all three calls, and why /D
// appears in none of the " Parm" lines. The second call also shows that the lower-case /d is
// accepted.
TEST_F(SqliteRun, TwoLinesTwoParametersWhereverTheSwitchStands) {
    const std::string expected =
        " Parm = '7'\n Parm = 'neu'\n" + DbInfoBlock(conn_) +
        "\nStr GetIniValues\n"
        "\nSQL-Statement :\n' UPDATE auftrag SET status = $parm01, name = '$parm02' WHERE id = "
        "2'\n\n"
        "\nSQL-Statement modifiziert:\n' UPDATE auftrag SET status = 7, name = 'neu' WHERE id = "
        "2'\n\n"
        "\n SQL-Fehler : 0\n";
    const std::vector<std::vector<std::string>> calls = {
        {"SETNAME", "sys.ini", "/D", "7", "neu"},
        {"SETNAME", "sys.ini", "7", "neu", "/d"},
        {"SETNAME", "sys.ini", "7", "/D", "neu"},
    };
    for (const auto& args : calls) {
        // Reads the elements 2 to 4, so each call in the table needs all five of its arguments; a
        // shorter one would be read past its end.
        SCOPED_TRACE(args[2] + " " + args[3] + " " + args[4]);
        // Puts row 2 back before each call. Without this the second and third call would find 7
        // and neu already in the row, and the check below would pass even if they had changed
        // nothing.
        Probe(kSqliteDsn, "", "").Exec({"UPDATE auftrag SET status = 0, name = 'b' WHERE id = 2"});
        const ProcessResult r = job_.Run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(Rows(), "1|0|a,2|7|neu");
    }
}

// Without /D standard output stays empty; a failure says why in one line.
TEST_F(SqliteRun, OutcomesWithoutTraceAreTheExitCodeAndOneCause) {
    struct Case {
        const char* section;
        int exitCode;
        const char* cause;  // the start of the line on standard error
    };
    // The exit code of a failed statement is the driver's native error: 1 for the missing table,
    // 19 for the duplicate key. The other codes are the tool's own: 100 when the UPDATE matched no
    // row, which is no failure and has no cause line, and 3 when the statement file has no such
    // section.
    for (const Case c : {Case{"SETSTATUS", 0, ""}, Case{"NOROW", 100, ""},
                         Case{"MISSING", 1, "ODBC-Fehler: SQLSTATE HY000, nativer Fehler 1: "},
                         Case{"DOUBLE", 19, "ODBC-Fehler: SQLSTATE HY000, nativer Fehler 19: "},
                         Case{"NOSUCH", 3, "Anweisungsdatei './ZANDOREX.SQLITE.INI' in "}}) {
        SCOPED_TRACE(c.section);
        // The first case sets row 1 to status 3. Setting it back lets each case be judged by
        // itself: status 3 in row 1 is expected after exit code 0, and the untouched rows after
        // all other codes.
        Probe(kSqliteDsn, "", "").Exec({"UPDATE auftrag SET status = 0"});
        const ProcessResult r = job_.Run({c.section, "sys.ini", "3"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.cause)) << r.err;
        // Holds for empty text or for exactly one line with its line end. For "abc\n" the first
        // line end is at 3, and 3 + 1 equals the size 4; a second line makes the size larger. Text
        // without a line end fails too, because npos + 1 wraps to 0.
        EXPECT_EQ(r.err.empty() ? 0 : r.err.find('\n') + 1, r.err.size()) << r.err;
        EXPECT_EQ(Rows(), c.exitCode == 0 ? "1|3|a,2|0|b" : "1|0|a,2|0|b");
    }
}

// No argument but /D is given, so the trace starts with the connection data and has no " Parm"
// line, and both statement texts are the same. Even for a failed statement the trace is complete
// and ends with the native error as its status, while the driver's own words go to standard error.
TEST_F(SqliteRun, FailedStatementTracesTheDriversWordsOnOneLine) {
    const ProcessResult r = job_.Run({"MISSING", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, DbInfoBlock(conn_) +
                         "\nStr GetIniValues\n"
                         "\nSQL-Statement :\n' UPDATE fehlt SET status = 1'\n\n"
                         "\nSQL-Statement modifiziert:\n' UPDATE fehlt SET status = 1'\n\n"
                         "\n SQL-Fehler : 1\n");
    EXPECT_TRUE(r.err.starts_with("ODBC-Fehler: SQLSTATE HY000, nativer Fehler 1: ")) << r.err;
    EXPECT_NE(r.err.find("fehlt"), std::string::npos) << r.err;
    // The first line end must be the last byte, so the message is one line. Empty text would pass
    // here, as both sides would then be the largest size_t value; the check that the line starts
    // with the ODBC error rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A password that is a word of the statement and of the database's answer:
// both stand as written, or the mask would spell it out; only the values
// that are the password (a catch-all record answers LOGIN with it) are masked.
TEST_F(SqliteRun, APasswordThatIsAWordOfTheStatementIsNotReadOffTheLines) {
    // The first pass uses the ordinary four records, the second a system file whose last record
    // answers more than one lookup. The order matters little, since each pass writes sys.ini again
    // before its run.
    for (const bool catchAll : {false, true}) {
        SCOPED_TRACE(catchAll);
        // The password is made equal to the name of the table that is not there, so the same word
        // turns up as a secret value, in the statement text and in the database's message.
        conn_.password = "fehlt";
        job_.WriteSystemFile(conn_);
        // The last record has a header with an empty section and the number 0, so it accepts any
        // lookup that no earlier record has answered. DATABASE and PASS are found in their own
        // records; LOGIN and DB_SYSTEM both fall through to this one and get the password as their
        // value.
        if (catchAll)
            job_.Write("sys.ini", "K;D;1\n1;DATABASE;" + job_.Seal(kSqliteDsn) +
                                      "\nK;P;5\n5;PASS;" + job_.Seal("fehlt") +
                                      "\n;ohne Sektion\n0;LOGIN;" + job_.Seal("fehlt") + "\n");
        ProcessResult r = job_.Run({"MISSING", "sys.ini", "/D"});
        // With the catch-all record DB_SYSTEM is the password too, so the run looks for a
        // statement file of that name, does not find it and ends with 3. Without it the statement
        // is sent and fails with SQLite's error 1.
        EXPECT_EQ(r.exitCode, catchAll ? 3 : 1) << r.err;
        EXPECT_NE(r.out.find("  Passwort = '********'\n"), std::string::npos) << r.out;
        // The search includes the quotes because the trace prints values as 'value'. The bare word
        // has to be allowed, since in the first pass it is rightly part of the UPDATE statement.
        EXPECT_EQ(r.out.find("'fehlt'"), std::string::npos) << r.out;
        if (catchAll) {
            EXPECT_NE(r.out.find("  Benutzer = '********'\n"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("'./ZANDOREX.********.INI'"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("fehlt"), std::string::npos) << r.err;
            // The checks after this need a statement that was read and sent, which the catch-all
            // pass never gets to.
            continue;
        }
        EXPECT_NE(r.out.find("' UPDATE fehlt SET status = 1'"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("no such table: fehlt"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("********"), std::string::npos) << r.err;
        r = job_.Check({"MISSING", "sys.ini"});
        EXPECT_NE(r.out.find("' UPDATE fehlt SET status = 1'"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("PASS: ok, Zeile 5: '********'"), std::string::npos) << r.out;
    }
}

// The trace stops after the line that announces the reading of the statement file. Neither a
// statement nor a status line follows, because nothing was sent, so a caller can tell this end
// from a failed SQL statement by the output as well as by exit code 3.
TEST_F(SqliteRun, MissingSectionStopsAfterTheReadTrace) {
    const ProcessResult r = job_.Run({"NOSUCH", "sys.ini", "815", "/D"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, " Parm = '815'\n" + DbInfoBlock(conn_) + "\nStr GetIniValues\n");
    EXPECT_TRUE(r.err.ends_with("': keine Sektion [NOSUCH]\n")) << r.err;
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// The name is one character over the limit of 40 for the DATABASE record. The value is dropped and
// not cut, since a shortened name might belong to another data source. The single line on standard
// error names the record; the refused connection that follows from it is not reported a second
// time.
TEST_F(SqliteRun, DataSourceNameTooLongIsDroppedAndTheConnectRefused) {
    conn_.dsn = std::string(41, 'd');
    job_.WriteSystemFile(conn_);
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 255);  // -1
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err,
              "Systemdatei 'sys.ini', Zeile 1: DATABASE-Wert länger als 40 Zeichen, nicht "
              "verwendet\n");
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// With /D, each failure before or at the connection and each missing
// statement names its cause in one line on standard error; the trace on
// standard output stays as it was, and without /D nothing is said.
TEST_F(SqliteRun, TraceNamesTheCauseOnStandardError) {
    // The messages name the folder by its resolved path. If the temporary folder is reached
    // through a symbolic link, job_.dir() would differ from the printed text, so the expected
    // lines are built from the canonical path.
    const std::string dir = std::filesystem::canonical(job_.dir()).string();
    // File names are case-sensitive here: for DB_SYSTEM "LOWER" the tool asks for
    // ZANDOREX.LOWER.INI and must not settle for this lower-case file, though its content would be
    // a valid statement.
    job_.Write("zandorex.lower.ini", "[SETSTATUS]\nSQL001=UPDATE auftrag SET status = 1\n");
    // A folder under the system file's name is a case of its own: the path exists, yet reading it
    // fails with "Is a directory" instead of "No such file or directory".
    std::filesystem::create_directory(job_.dir() + "/folder.ini");
    // When the system file cannot be read there are no values, so the trace prints its block with
    // four empty ones and then the failed connection. This text is shared by the first three
    // cases.
    const Connection none{"", "", "", ""};
    const std::string refused = DbInfoBlock(none) + "dbConnect_Status: -1\n";
    struct Case {
        const char* name;
        std::string systemFile;
        std::string dbSys;  // for sys.ini
        const char* section;
        int exitCode;
        // Empty stands for the usual trace of a run that connected and then failed at the
        // statement file. That text contains the case's own DB_SYSTEM value, so the loop builds it
        // after conn_ is set and not here in the table.
        std::string out;
        std::string firstErrLine;
    };
    const Case cases[] = {
        {"no system file", "KV.INI", "SQLITE", "SETSTATUS", 255, refused,
         "Systemdatei 'KV.INI' in '" + dir +
             "' kann nicht gelesen werden: No such file or "
             "directory"},
        {"Windows path", ".\\FILES\\KV.INI", "SQLITE", "SETSTATUS", 255, refused,
         "Systemdatei '.\\FILES\\KV.INI' in '" + dir +
             "' kann nicht gelesen werden: No such file or directory"},
        {"folder", "folder.ini", "SQLITE", "SETSTATUS", 255, refused,
         "Systemdatei 'folder.ini' in '" + dir + "' kann nicht gelesen werden: Is a directory"},
        {"no statement file", "sys.ini", "NOFILE", "SETSTATUS", 3, "",
         "Anweisungsdatei './ZANDOREX.NOFILE.INI' in '" + dir +
             "' kann nicht gelesen werden: No such file or directory"},
        {"name case", "sys.ini", "LOWER", "SETSTATUS", 3, "",
         "Anweisungsdatei './ZANDOREX.LOWER.INI' in '" + dir +
             "' kann nicht gelesen werden: No such file or directory"},
        {"no section", "sys.ini", "SQLITE", "NOSUCH", 3, "",
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' in '" + dir + "': keine Sektion [NOSUCH]"},
        {"no SQL001", "sys.ini", "SQLITE", "SECONDONLY", 3, "",
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' in '" + dir +
             "', Sektion [SECONDONLY]: SQL001 fehlt oder ist leer"},
        {"empty SQL001", "sys.ini", "SQLITE", "EMPTYFIRST", 3, "",
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' in '" + dir +
             "', Sektion [EMPTYFIRST]: SQL001 fehlt oder ist leer"},
        {"DB_SYSTEM with a path", "sys.ini", "../SQLITE", "SETSTATUS", 3, "",
         "DB_SYSTEM '../SQLITE' abgelehnt: enthält / oder \\ (eine Datei außerhalb des "
         "aktuellen Verzeichnisses)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn_.dbSys = c.dbSys;
        // Written anew for each case because DB_SYSTEM differs. The cases that name another system
        // file leave sys.ini unread, so for them its content does not matter.
        job_.WriteSystemFile(conn_);
        const std::string out = c.out.empty() ? DbInfoBlock(conn_) + "\nStr GetIniValues\n" : c.out;

        ProcessResult r = job_.Run({c.section, c.systemFile, "/D"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, out);
        // Compares the first line alone, whole and not just its beginning, so a changed ending of
        // the message is noticed as well.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstErrLine) << r.err;
        // After the cause, only the line of the refused connection that follows.
        const std::string rest = r.err.substr(r.err.find('\n') + 1);
        // An unreadable system file leaves the data source name empty, and the trace may then add
        // the driver manager's complaint about the name ''. Any other second line would be a
        // further cause and fails the test.
        EXPECT_TRUE(rest.empty() || rest.starts_with("Keine Datenquelle '' eingerichtet in "))
            << rest;

        r = job_.Run({c.section, c.systemFile, "1"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Exit code 3 comes from a run whose connection was made, so it prints nothing without /D.
        // The cases with 255 never got a connection, and their status line is printed even without
        // the switch.
        EXPECT_EQ(r.out, c.exitCode == 3 ? "" : "dbConnect_Status: -1\n");
        // The first cause alone: the root, not the driver's words that follow from it.
        EXPECT_EQ(r.err, c.firstErrLine + "\n");
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

TEST_F(SqliteRun, TraceNamesAMissingOrDroppedDataSource) {
    // The file has a LOGIN record and nothing else. The cause line must name DATABASE, the first
    // record whose absence stops the run, and not the empty data source name that the driver
    // manager would complain about.
    job_.Write("sys.ini", "KORVALDEN;Datenbank;2\n2;LOGIN;" + job_.Seal("zx_user") + "\n");
    ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_TRUE(r.err.starts_with("Systemdatei 'sys.ini': kein Satz für DATABASE\n")) << r.err;

    conn_.dsn = std::string(41, 'd');
    job_.WriteSystemFile(conn_);
    r = job_.Run({"SETSTATUS", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_TRUE(
        r.err.starts_with("Systemdatei 'sys.ini', Zeile 1: DATABASE-Wert länger als 40 "
                          "Zeichen, nicht verwendet\n"))
        << r.err;

    // Saved as "Unicode" by a Windows editor: named as such, the outcome as before.
    std::string utf16 = "\xFF\xFE";
    // Sealed values are hex digits and the rest of the text is ASCII, so a zero byte after each
    // character gives valid little-endian UTF-16. The two bytes FF FE put in front above are the
    // byte order mark for it.
    for (const char c : ";KV;\r\n1;DATABASE;" + job_.Seal("zandorex_sqlite") + "\r\n")
        utf16 += {c, '\0'};
    job_.Write("sys.ini", utf16);
    const std::string named =
        "Systemdatei 'sys.ini' ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM "
        "speichern\n";
    r = job_.Run({"SETSTATUS", "sys.ini", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_TRUE(r.err.starts_with(named)) << r.err;
    // The check prints its findings on standard output, the run prints the same line on standard
    // error; hence the search in out here and in err above.
    r = job_.Check({"SETSTATUS", "sys.ini"});
    EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
}

// A key file an editor saved with a mark or in UTF-16 is refused by the run,
// the check and the seal alike, with its encoding named; no row changes.
TEST_F(SqliteRun, KeyFileSavedByAnEditorIsNamedByItsEncoding) {
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("e2e-Schluessel-4711\r\n")) utf16 += {c, '\0'};
    // Each reason starts with the quote that closes the file name, because the line is put
    // together as prefix, path and reason. In the first entry the byte order mark is a literal of
    // its own: written in one piece, the "e" that follows would be read as another hex digit of
    // the last escape.
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "e2e-Schluessel-4711\r\n",
         "' beginnt mit einer UTF-8-Byte-Order-Mark (EF BB BF), die Teil des "},
        {utf16, "' ist in UTF-16 gespeichert (im Editor \"Unicode\" oder \"UTF-16 LE\"), "},
    };
    for (const auto& c : cases) {
        const std::string key = job_.Write("editor-key", c.bytes, 0600);
        // The entry stays in job_.options, so the run and the check, and the seal through its
        // copy, all read this key file.
        job_.options.env["ZANDOREX_KEY_FILE"] = key;
        const std::string line = "Schlüsseldatei '" + key + c.reason;
        ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "7"});
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_TRUE(r.err.starts_with(line)) << r.err;
        r = job_.Check({"SETSTATUS", "sys.ini"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.starts_with(line)) << r.out;
        // Works on a copy so that the input for the seal does not reach the run and the check of
        // the next case. The key file set above is copied along with the rest of the environment.
        ProcessOptions options = job_.options;
        options.input = "Geheim\n";
        r = RunProcess(SealPath(), {}, options);
        EXPECT_EQ(r.exitCode, 4);
        // Standard output of the seal is where a sealed value would appear. It has to stay empty,
        // or a caller could store a value that was sealed with the wrong key bytes.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(line)) << r.err;
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// A statement or system file that others may write is refused before
// anything is sent, with the command that fixes it; the group's write stays.
TEST_F(SqliteRun, FilesOthersMayWriteAreRefused) {
    const std::string statementFile = job_.dir() + "/ZANDOREX.SQLITE.INI";
    const std::string systemFile = job_.dir() + "/sys.ini";
    // The line is decided by write access for others, whichever way it was given: by the mode 0666
    // or by an ACL entry for a user or group. Mode 0664 runs, as it opens the file to its own
    // group alone. A refused statement file ends the run with 3, a refused system file with 4, and
    // each line carries the command that takes just that right away.
    const struct {
        const char* what;
        std::string command;  // made the file's rights
        int runExit;
        std::string line;  // empty: runs
    } cases[] = {
        {"statement 0644", "chmod 0644 '" + statementFile + "'", 0, ""},
        {"statement 0664", "chmod 0664 '" + statementFile + "'", 0, ""},
        {"statement 0666", "chmod 0666 '" + statementFile + "'", 3,
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' ist für andere schreibbar (Rechte 0666): wer "
         "sie schreibt, führt beliebiges SQL mit dem Login aus; nicht ausgeführt; beheben mit: "
         "chmod o-w './ZANDOREX.SQLITE.INI'"},
        {"statement u:65534:rw",
         "chmod 0644 '" + statementFile + "' && setfacl -m u:65534:rw '" + statementFile + "'", 3,
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' ist für andere schreibbar (ACL-Eintrag "
         "u:65534): wer sie schreibt, führt beliebiges SQL mit dem Login aus; nicht ausgeführt; "
         "beheben mit: setfacl -x u:65534 './ZANDOREX.SQLITE.INI'"},
        {"system 0644", "chmod 0644 '" + systemFile + "'", 0, ""},
        {"system 0664", "chmod 0664 '" + systemFile + "'", 0, ""},
        {"system 0666", "chmod 0666 '" + systemFile + "'", 4,
         "Systemdatei 'sys.ini' ist für andere schreibbar (Rechte 0666): wer sie schreibt, "
         "wählt Datenquelle, Login und Anweisungsdatei; nicht verwendet; beheben mit: chmod o-w "
         "'sys.ini'"},
        {"system g:65534:rw",
         "chmod 0640 '" + systemFile + "' && setfacl -m g:65534:rw '" + systemFile + "'", 4,
         "Systemdatei 'sys.ini' ist für andere schreibbar (ACL-Eintrag g:65534): wer sie "
         "schreibt, wählt Datenquelle, Login und Anweisungsdatei; nicht verwendet; beheben mit: "
         "setfacl -x g:65534 'sys.ini'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written again before each command, so a case starts without the rights of
        // the one before it. This is needed at "system 0644", which expects a clean run right
        // after the statement file was given an ACL entry.
        job_.WriteSystemFile(conn_);
        job_.WriteStatementFile("SQLITE", kStatements);
        // Stops the test when the shell command fails, for instance because setfacl is not
        // installed. Otherwise the file would keep its plain rights and the checks would report a
        // wrong result for the wrong reason.
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        // The argument is 0, the status the row has already. The cases that are allowed to run
        // therefore leave the table as it was, and the one comparison at the end covers the
        // refused cases as well.
        ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "0"});
        EXPECT_EQ(r.exitCode, c.runExit) << r.err;
        EXPECT_EQ(r.err, c.line.empty() ? "" : c.line + "\n");
        r = job_.Check({"SETSTATUS", "sys.ini"});
        EXPECT_EQ(r.exitCode, c.line.empty() ? 0 : 2) << r.out;
        if (!c.line.empty()) {
            EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
        }
    }
    // The fix the line gives is enough.
    ASSERT_EQ(std::system(("setfacl -x g:65534 '" + systemFile + "'").c_str()), 0);
    EXPECT_EQ(job_.Run({"SETSTATUS", "sys.ini", "0"}).exitCode, 0);
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// A file with none of the four records is most likely the wrong file: one
// line says so, and no data source '' is asked for.
TEST_F(SqliteRun, SystemFileWithoutAnyRecordGivesOneLine) {
    const std::string dir = std::filesystem::canonical(job_.dir()).string();
    const Connection none{"", "", "", ""};
    // Both an empty file and one with a record of another name lead to the same line. A file with
    // at least one of the four records takes the other path, where the missing record is named by
    // itself.
    for (const std::string& file : {std::string(), std::string("KV;Allgemein;1\n5;SPRACHE;41\n")}) {
        SCOPED_TRACE(file);
        job_.Write("sys.ini", file);
        const std::string line = "Systemdatei 'sys.ini' in '" + dir +
                                 "' enthält keinen der Sätze DATABASE, LOGIN, PASS und "
                                 "DB_SYSTEM: ist es die richtige Datei?\n";
        ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "1"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
        EXPECT_EQ(r.err, line);
        r = job_.Run({"SETSTATUS", "sys.ini", "1", "/D"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, " Parm = '1'\n" + DbInfoBlock(none) + "dbConnect_Status: -1\n");
        EXPECT_EQ(r.err, line);
        r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
        EXPECT_EQ(r.exitCode, 2);
        // Cuts off the first line, the one about the key file, and compares all the rest. So the
        // check stops after this message: no line for a single record follows, and no connection
        // is tried in spite of --connect.
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), line);  // after the key's line
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// zandorex-check reads what a run reads and runs nothing: the INSERT that
// would fail on its duplicate key passes, and no row changes.
TEST_F(SqliteRun, CheckShowsEachLookupAndRunsNoStatement) {
    const std::string expected =
        "Schlüsseldatei '" + job_.dir() +
        "/key': ok\n"
        "Systemdatei 'sys.ini': ok\n"
        "DATABASE: ok, Zeile 1: 'zandorex_sqlite'\n"
        "LOGIN: ok, Zeile 3: 'zx_user'\n"
        "PASS: ok, Zeile 5: '********'\n"
        "DB_SYSTEM: ok, Zeile 7: 'SQLITE'\n"
        "Anweisung: ok, './ZANDOREX.SQLITE.INI' [DOUBLE]: ' INSERT INTO auftrag VALUES (1, 0, "
        "'x')'\n";
    ProcessResult r = job_.Check({"DOUBLE", "sys.ini"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");

    // The connection first, as the run: the statement is read as its database reads it.
    r = job_.Check({"SETSTATUS", "sys.ini", "--connect", "7", "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(
        r.out.ends_with("Verbindung 'zandorex_sqlite': ok\n"
                        "Anweisung: ok, './ZANDOREX.SQLITE.INI' [SETSTATUS]: ' UPDATE "
                        "auftrag SET status = $parm01 WHERE id = 1'\n"
                        "Anweisung: von der Datenbank übersetzt, nichts ausgeführt: ok\n"))
        << r.out;
    EXPECT_EQ(r.out.find(conn_.password), std::string::npos);
    // Without the run's arguments a placeholder stays: nobody checked that statement.
    r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(
        r.out.ends_with("Anweisung: nicht von der Datenbank geprüft: $parm01 hat keinen "
                        "Wert; die Prüfung mit den Parametern des Laufs aufrufen\n"))
        << r.out;
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");

    // Section and system file are both required. With none or one of them the check prints its
    // usage to standard error and ends with 1, which sets a wrong call apart from a failed check,
    // whose code is 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"DOUBLE"}}) {
        r = job_.Check(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Aufruf: zandorex-check ")) << r.err;
    }
}

// A later record that an earlier one shadows is named by the check, which
// still passes; the run takes the earlier one and says nothing new.
TEST_F(SqliteRun, CheckNamesRecordsTheLookupNeverReaches) {
    job_.Write("sys.ini", "h;S1;x\n1;DATABASE;" + job_.Seal(conn_.dsn) + "\nh;S2;x\n2;LOGIN;" +
                              job_.Seal(conn_.login) + "\nh;S3;x\n3;PASS;" +
                              job_.Seal(conn_.password) + "\nh;S4;x\n4;DB_SYSTEM;" +
                              job_.Seal(conn_.dbSys) + "\nh;S9;x\n9;DATABASE;" +
                              job_.Seal("orders-alt") + "\n\n5;OTHER;" + job_.Seal("alt") + "\n");
    // Builds the warning that directly follows the record's own line in the output: used is the
    // header line of the record that answers, lines the list of those behind it.
    const auto shadowed = [](const std::string& name, int used, const std::string& lines) {
        return "Warnung: " + name + ": die Suche nimmt Zeile " + std::to_string(used) +
               "; die Sätze in Zeilen " + lines + " nehmen sie auch an und werden nie gelesen\n";
    };
    ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("DATABASE: ok, Zeile 1: 'zandorex_sqlite'\n" +
                         shadowed("DATABASE", 1, "9, 11") + "LOGIN: ok, Zeile 3: 'zx_user'\n" +
                         shadowed("LOGIN", 3, "11") + "PASS: ok, Zeile 5: '********'\n" +
                         shadowed("PASS", 5, "11") + "DB_SYSTEM: ok, Zeile 7: 'SQLITE'\n" +
                         shadowed("DB_SYSTEM", 7, "11") + "Anweisung: ok, "),
              std::string::npos)
        << r.out;

    r = job_.Run({"SETSTATUS", "sys.ini", "815"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|815|a,2|0|b");
}

// psqlODBC's CommLog and Debug, and the driver manager's Trace, write what a
// connection sends to files: the check warns, and still passes.
TEST_F(SqliteRun, CheckWarnsAboutDriverLogging) {
    {
        // The inner block closes the stream, so the new section is on disk before the check reads
        // odbc.ini. The settings are one switched on and one switched off, to show that the value
        // counts and not the mere presence of the name.
        std::ofstream ini(job_.dir() + "/odbc.ini", std::ios::app);
        ini << "\n[zx_logging]\nDriver = ZX_SQLite3\nDatabase = " << job_.dir()
            << "/test.db\nCommLog = 1\nDebug = 0\n";
    }
    // Changes a copy, because conn_ is needed unchanged in the second half, where the suite's own
    // data source must give no warning.
    Connection logging = conn_;
    logging.dsn = "zx_logging";
    job_.WriteSystemFile(logging);
    ProcessResult r = job_.Check({"SETSTATUS", "sys.ini"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\nWarnung: odbc.ini [zx_logging]: CommLog schreibt Anweisungen, Werte "
                         "und vielleicht das Passwort in Protokolldateien; abschalten mit "
                         "CommLog = 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Debug"), std::string::npos) << r.out;

    // The suite's own data source logs nothing.
    job_.WriteSystemFile(conn_);
    r = job_.Check({"SETSTATUS", "sys.ini"});
    EXPECT_EQ(r.out.find("Warnung"), std::string::npos) << r.out;
}

TEST_F(SqliteRun, CheckNamesEachFailure) {
    const std::string dir = std::filesystem::canonical(job_.dir()).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string systemFile;  // written as sys.ini, when not empty
        std::string failure;     // one line of the output
    };
    // This line has no header of its own, since the cases put different ones in front of it: a
    // normal header, or the same header a second time after an older record. The text in rest
    // brings its headers along and can be appended as it is.
    const std::string db = "1;DATABASE;" + job_.Seal(kSqliteDsn) + "\n";
    const std::string rest = "S;A;3\n3;LOGIN;" + job_.Seal("zx_user") + "\nS;A;5\n5;PASS;" +
                             job_.Seal(conn_.password) + "\nS;A;7\n7;DB_SYSTEM;" +
                             job_.Seal("SQLITE") + "\n";
    // The entry with two DATABASE records under equal headers shows that the first one wins, even
    // though the second holds the right name. In the catch-all entry the LOGIN record comes first
    // under an empty section and answers all four lookups, so its value is the password as well
    // and is masked even in the DATABASE line.
    const Case cases[] = {
        {"no system file",
         {"DOUBLE", "none.ini"},
         "",
         "Systemdatei 'none.ini' in '" + dir +
             "' kann nicht gelesen werden: No such file or directory"},
        {"no section",
         {"NOSUCH", "sys.ini"},
         "S;A;1\n" + db + rest,
         "Anweisungsdatei './ZANDOREX.SQLITE.INI' in '" + dir + "': keine Sektion [NOSUCH]"},
        {"no DATABASE record",
         {"DOUBLE", "sys.ini"},
         "S;A;1\n9;OTHER;\n" + rest,
         "DATABASE: kein Satz in der Systemdatei"},
        // Nothing to connect to: the database is not asked either.
        {"no DATABASE record, --connect",
         {"DOUBLE", "sys.ini", "--connect"},
         "S;A;1\n9;OTHER;\n" + rest,
         "DATABASE: kein Satz in der Systemdatei"},
        {"an older record answers",
         {"DOUBLE", "sys.ini", "--connect"},
         "S;A;1\n1;DATABASE;" + job_.Seal("zandorex_alt") + "\nS;A;1\n" + db + rest,
         "Keine Datenquelle 'zandorex_alt' eingerichtet in '" + job_.dir() + "/odbc.ini' oder '" +
             std::string(ZX_ODBCSYSINI_DIR) +
             "/odbc.ini': ODBC-Fehler: SQLSTATE IM002, nativer Fehler 0: "
             "[unixODBC][Driver Manager]Data source name not found and no default driver "
             "specified"},
        {"a catch-all record",
         {"DOUBLE", "sys.ini"},
         ";ohne Sektion\n1;LOGIN;" + job_.Seal("zx_user") + "\nS;A;1\n" + db + rest,
         "DATABASE: ok, Zeile 1 (Schlüssel 'LOGIN': leere Sektion oder Nummer 0, nimmt jede "
         "Suche an): '********'"},  // the value is the password
        {"DB_SYSTEM with a path",
         {"DOUBLE", "sys.ini"},
         "S;A;1\n" + db + "S;A;7\n7;DB_SYSTEM;" + job_.Seal("../SQLITE") + "\n",
         "DB_SYSTEM '../SQLITE' abgelehnt: enthält / oder \\ (eine Datei außerhalb des "
         "aktuellen Verzeichnisses)"},
        {"DATABASE too long",
         {"DOUBLE", "sys.ini"},
         "S;A;1\n1;DATABASE;" + job_.Seal(std::string(41, 'd')) + "\n" + rest,
         "Systemdatei 'sys.ini', Zeile 1: DATABASE-Wert länger als 40 Zeichen, nicht "
         "verwendet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty systemFile leaves sys.ini as it is. The one case that uses this names a file
        // that does not exist, so the content of sys.ini plays no part in it.
        if (!c.systemFile.empty()) job_.Write("sys.ini", c.systemFile);
        const ProcessResult r = job_.Check(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // The line end in front makes sure the failure is a whole line of its own and not the
        // first one, which belongs to the key file.
        EXPECT_NE(r.out.find("\n" + c.failure + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Anweisung: die Datenbank"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(conn_.password), std::string::npos);
        EXPECT_EQ(r.err, "");
    }

    job_.options.env["ZANDOREX_KEY_FILE"] = job_.dir() + "/no-key";
    const ProcessResult r = job_.Check({"DOUBLE", "sys.ini"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.starts_with("Schlüsseldatei '" + job_.dir() + "/no-key' ")) << r.out;
    // One line is all the output there is: without a key no value can be opened, so the check ends
    // before it gets to the system file.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// A record keyed PASS that answers every lookup: its value is shown as
// nowhere, neither as the password nor as another name's value.
TEST_F(SqliteRun, CheckNeverShowsThePassword) {
    // The header has an empty section and the record the number 0, so this one value is also the
    // answer for DATABASE, LOGIN and DB_SYSTEM. The data source name is then the password, which
    // --connect could carry into an error message; both output streams are searched for that
    // reason.
    job_.Write("sys.ini", ";\n0;PASS;" + job_.Seal(conn_.password) + "\n");
    const ProcessResult r = job_.Check({"DOUBLE", "sys.ini", "--connect"});
    EXPECT_NE(r.out.find("\nPASS: ok, Zeile 1: '********'\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(conn_.password), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(conn_.password), std::string::npos) << r.err;
}

// The key changed with zandorex-seal --rekey: the run works with the new key
// and no longer with the old.
TEST_F(SqliteRun, RekeyedSystemFileNeedsTheNewKey) {
    const std::string newKey = job_.Write("new-key", "ein-neuer-Schluessel\n", 0600);
    // Copied out before the entry is overwritten below, because the last part of the test goes
    // back to this key. value() throws if no key file was set for the job.
    const std::string firstKey = job_.options.env["ZANDOREX_KEY_FILE"].value();
    ProcessOptions rekey = job_.options;
    std::ifstream old(job_.dir() + "/sys.ini", std::ios::binary);
    rekey.input = std::string(std::istreambuf_iterator<char>(old), {});
    // Used as a filter: the system file comes in on standard input, sealed with the key from the
    // environment, and leaves on standard output under the new key. The message with the count
    // goes to standard error, so it cannot end up in the file. Four values are counted, one for
    // each record.
    const ProcessResult sealed = RunProcess(SealPath(), {"--rekey", newKey}, rekey);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    EXPECT_EQ(sealed.err, "4 Werte umgeschlüsselt\n");
    job_.Write("sys.ini", sealed.out);

    ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "7"});
    EXPECT_EQ(r.exitCode, 255);  // the old key decrypts garbage: no such data source
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");

    // From here on the environment names the new key. It is also the key the second --rekey call
    // starts from, so this has to be set before that call.
    job_.options.env["ZANDOREX_KEY_FILE"] = newKey;
    r = job_.Run({"SETSTATUS", "sys.ini", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Rows(), "1|7|a,2|0|b");
    EXPECT_EQ(job_.Check({"SETSTATUS", "sys.ini", "--connect"}).exitCode, 0);

    // In place, as the guides teach it, back to the first key.
    const ProcessResult back =
        RunProcess(SealPath(), {"--rekey", firstKey, "sys.ini"}, job_.options);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, "");
    job_.options.env["ZANDOREX_KEY_FILE"] = firstKey;
    // Writes 8 and not 7 again, so the comparison after it proves that this run, with the first
    // key, reached the table.
    r = job_.Run({"SETSTATUS", "sys.ini", "8"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Rows(), "1|8|a,2|0|b");
}

// The cause line in the operator's language, as gettext tools choose it,
// German with umlauts where the locale's charset is UTF-8; standard output
// and the /D trace stay German whatever the locale.
TEST_F(SqliteRun, CauseLinesFollowTheLocale) {
    const std::string otherKey = job_.Write("other-key", "ein anderer Schluessel\n", 0600);
    const std::optional<std::string> ownKey = job_.options.env["ZANDOREX_KEY_FILE"];
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool wrongKey;
        int exitCode;
        const char* german;  // the start of the line
        const char* english;
        // Stays null where the text has no umlaut before the point up to which it is compared; the
        // loop then uses the german text in both charsets.
        const char* germanPlain = nullptr;  // without umlauts, where it differs
    };
    const std::vector<Case> cases = {
        {"SQL error",
         {"MISSING", "sys.ini", "1"},
         false,
         1,
         "ODBC-Fehler: SQLSTATE HY000, nativer Fehler 1: ",
         "ODBC error: SQLSTATE HY000, native error 1: "},
        {"no section", {"NOSUCH", "sys.ini", "1"}, false, 3, "Anweisungsdatei ", "Statement file "},
        {"no system file",
         {"SETSTATUS", "nosuch.ini", "1"},
         false,
         255,
         "Systemdatei 'nosuch.ini' in '",
         "System file 'nosuch.ini' in '"},
        {"wrong key",
         {"SETSTATUS", "sys.ini", "1"},
         true,
         255,
         "Systemdatei 'sys.ini', Zeile 1 (DATABASE): der Schlüssel passt nicht",
         "System file 'sys.ini', line 1 (DATABASE): the key does not fit",
         "Systemdatei 'sys.ini', Zeile 1 (DATABASE): der Schluessel passt nicht"},
    };
    struct Locale {
        std::optional<std::string> lcAll, lcMessages, lang, language;
        bool german;
        bool umlauts;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG, and an empty value counts as not set: with
    // LC_ALL "" and LC_MESSAGES "de" the line is German. LANGUAGE comes before these but is
    // ignored under C or POSIX, and in "fr:de" the first language it has texts for is taken.
    // Umlauts depend on the charset alone: "de_CH" names none and gives ue for ü, while LANG
    // "en_US.UTF-8" allows them for LC_MESSAGES "de".
    for (const Locale& l :
         {Locale{"C", "de_DE.UTF-8", "de_DE.UTF-8", std::nullopt, false, false},
          Locale{"de_AT.UTF-8", std::nullopt, "C", std::nullopt, true, true},
          Locale{"", "de", "en_US.UTF-8", std::nullopt, true, true},
          Locale{std::nullopt, std::nullopt, "POSIX", "de", false, false},
          Locale{std::nullopt, "", "de_CH", std::nullopt, true, false},
          Locale{std::nullopt, std::nullopt, "de_DE.UTF-8", "en", false, true},
          Locale{std::nullopt, std::nullopt, "en_US.UTF-8", "fr:de", true, true}}) {
        job_.options.env["LC_ALL"] = l.lcAll;
        job_.options.env["LC_MESSAGES"] = l.lcMessages;
        job_.options.env["LANG"] = l.lang;
        job_.options.env["LANGUAGE"] = l.language;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (l.german ? " german" : " english"));
            // The own key is set again explicitly, because the entry still holds the other key
            // after the last case of the previous locale.
            job_.options.env["ZANDOREX_KEY_FILE"] = c.wrongKey ? otherKey : ownKey;
            const ProcessResult r = job_.Run(c.args);
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_EQ(r.out, c.exitCode == 255 ? "dbConnect_Status: -1\n" : "");
            const char* german = !l.umlauts && c.germanPlain != nullptr ? c.germanPlain : c.german;
            EXPECT_TRUE(r.err.starts_with(l.german ? german : c.english)) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_EQ(r.err.find(conn_.password), std::string::npos);
        }
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// The system's reason follows the locale's messages where the C library
// has them; nothing else of the locale changes what is printed.
TEST_F(SqliteRun, SystemReasonFollowsTheLocalesMessages) {
    const std::string locales = job_.dir() + "/locales";
    std::filesystem::create_directory(locales);
    // Builds the German locale into the job's folder, so the test does not depend on which locales
    // the machine has installed. LOCPATH then points the C library of the started programs to it.
    // Without the locale the C library would fall back to its English messages.
    const ProcessResult built = RunProcess(
        "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, {});
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    job_.options.env["LOCPATH"] = locales;
    // The path is absolute, so the line has no "in" part with the current folder as it has for
    // relative names. The last part of each line is the C library's text for the error, the rest
    // the tool's own.
    const struct {
        const char* lcAll;
        const char* line;
    } cases[] = {
        {"de_DE.UTF-8",
         "Systemdatei '/nonexistent/nosuch.ini' kann nicht gelesen werden: Datei oder "
         "Verzeichnis nicht gefunden\n"},
        {"C", "System file '/nonexistent/nosuch.ini' cannot be read: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        job_.options.env["LC_ALL"] = c.lcAll;
        const ProcessResult r = job_.Run({"SETSTATUS", "/nonexistent/nosuch.ini", "1"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
        EXPECT_EQ(r.err, c.line);
        // The trace's bytes are the same under either locale.
        const ProcessResult traced = job_.Run({"SETSTATUS", "sys.ini", "1,5", "/D"});
        // Switches to C for the comparison run and does not switch back; the next pass sets its
        // own value first. The argument "1,5" holds a decimal comma, which a program that converts
        // numbers by the locale could treat differently in German.
        job_.options.env["LC_ALL"] = "C";
        EXPECT_EQ(traced.out, job_.Run({"SETSTATUS", "sys.ini", "1,5", "/D"}).out);
    }
}

TEST_F(SqliteRun, HelpAndVersionAlone) {
    // The help in the operator's language names every setting and status it
    // lists, and the key file the run would read.
    for (const bool german : {true, false}) {
        SCOPED_TRACE(german ? "german" : "english");
        job_.options.env["LC_ALL"] = german ? "de_DE.UTF-8" : "C";
        const ProcessResult help = job_.Run({"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.starts_with(german ? "Aufruf: zandorex SEKTION SYSTEMDATEI "
                                                : "Usage: zandorex SECTION SYSTEM-FILE "))
            << help.out;
        // The line end and two blanks in front of a number tie it to the start of a line in the
        // list of exit codes. A bare "0" or "1" would be found somewhere in almost any text.
        for (const char* word :
             {"/D", ":parm01", "$parm01", "./ZANDOREX.DbSys.INI", "ZANDOREX_KEY_FILE",
              "ZANDOREX_TIMEOUT", "\n  0 ", "\n  100 ", "\n  3 ", "\n  4 ", "\n  124 ", "\n  125 ",
              "\n  129/130/143 ", "\n  255 ", "\n  1 ", "man zandorex\n"})
            EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
        EXPECT_NE(help.out.find(
                      german ? "\n  sonst    der native Fehler der Datenbank, seine unteren 8 Bit"
                             : "\n  other    the database's native error, its low 8 bits"),
                  std::string::npos)
            << help.out;
        EXPECT_NE(help.out.find(german ? "Systemdatei" : "system file"), std::string::npos);
    }
    job_.options.env["LC_ALL"] = std::nullopt;
    const ProcessResult version = job_.Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("zandorex ")) << version.out;
    // The switch counts when it is the sole argument. With a second one the call is treated as a
    // wrong call: exit code 1 and the starred text on standard output instead of the help.
    const ProcessResult more = job_.Run({"--help", "sys.ini"});
    EXPECT_EQ(more.exitCode, 1);
    EXPECT_TRUE(more.out.starts_with("\n****")) << more.out;
}

TEST_F(SqliteRun, CheckAndSealHelpAndVersionOnStandardOutput) {
    for (const std::string& program : {CheckPath(), SealPath()}) {
        // The file name after the last slash, which both programs print in their usage and version
        // lines. If the path had no slash, npos + 1 would wrap to 0 and the whole string would be
        // the name.
        const std::string name = program.substr(program.rfind('/') + 1);
        const ProcessResult help = RunProcess(program, {"--help"}, job_.options);
        EXPECT_EQ(help.exitCode, 0) << name;
        EXPECT_TRUE(help.out.starts_with("Aufruf: " + name + " ")) << help.out;
        EXPECT_EQ(help.err, "");
        const ProcessResult version = RunProcess(program, {"--version"}, job_.options);
        EXPECT_EQ(version.exitCode, 0) << name;
        EXPECT_TRUE(version.out.starts_with(name + " ")) << version.out;
        EXPECT_EQ(version.err, "");
    }
}

// The fake driver: what the tool does with the codes no real driver gives,
// and that it ends the connection and gives back every handle.
class FakeRun : public ::testing::Test {
protected:
    // No system file is written here, since the login in it tells the fake driver how to answer
    // the connection; each test writes its own. The section RUN passes its argument on as the text
    // after FAKE, which selects the return code, and TWO builds "FAKE ERROR 208" from two lines to
    // have an error joined across them.
    void SetUp() override {
        log_ = job_.dir() + "/calls.log";
        job_.options.env["ZANDOREX_FAKE_LOG"] = log_;
        job_.WriteStatementFile("FAKE",
                                "[RUN]\nSQL001=FAKE $parm01\n\n[TWO]\nSQL001=FAKE ERROR\nSQL002="
                                "$parm01\n");
    }
    // Returns all calls recorded so far, or an empty string if there is no log yet. The log is not
    // cleared between runs, so a test that looks at one run has to remove the file first.
    std::string Log() {
        std::ifstream f(log_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    Job job_;
    std::string log_;
};

TEST_F(FakeRun, ReturnCodesBecomeTheExitStatus) {
    job_.WriteSystemFile({"FAKE", kFakeDsn, "tester", "secret"});
    struct Case {
        const char* parm;
        int exitCode;
    };
    // A native error ends up in the low 8 bits of the exit status, so two values need care. 256
    // would become 0 and read as success, and 356 would become 356 - 256 = 100 and read as "no
    // row"; both are reported as 255. 208 fits and stays as it is.
    for (const Case c : {Case{"WITH_INFO", 0}, Case{"NO_DATA", 100}, Case{"NEED_DATA", 99},
                         Case{"STILL_EXECUTING", 125}, Case{"ERROR_NO_DIAG", 255},
                         Case{"ERROR 208", 208}, Case{"ERROR 256", 255}, Case{"ERROR 356", 255}}) {
        SCOPED_TRACE(c.parm);
        std::remove(log_.c_str());
        const ProcessResult r = job_.Run({"RUN", "sys.ini", c.parm});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        // Silence on standard error goes with the codes 0 and 100 and with no other: a run that
        // failed has to give a cause even when the driver offers none.
        EXPECT_EQ(r.err.empty(), c.exitCode == 0 || c.exitCode == 100) << r.err;
        const std::string log = Log();
        EXPECT_NE(log.find("text= FAKE " + std::string(c.parm) + "\n"), std::string::npos) << log;
        // Sent once: a "still executing" of a call that is not asynchronous is
        // not called again, and the driver manager keeps that statement.
        EXPECT_EQ(log.find("SQLExecDirect completion"), std::string::npos) << log;
        if (c.exitCode == 125) continue;
        // ODBC demands this order: a connection must be closed before its handle is freed, and the
        // connection handle freed before the environment. The text is searched as one piece, so no
        // other call may stand between the three.
        EXPECT_NE(log.find("SQLDisconnect\nSQLFreeHandle DBC\nSQLFreeHandle ENV\n"),
                  std::string::npos)
            << log;
    }
}

TEST_F(FakeRun, DiagnosticLineOnlyWithTraceAndOnlyAfterAnError) {
    job_.WriteSystemFile({"FAKE", kFakeDsn, "tester", "secret"});
    const ProcessResult r = job_.Run({"TWO", "sys.ini", "208", "/D"});
    EXPECT_EQ(r.exitCode, 208);
    EXPECT_EQ(r.err,
              "ODBC-Fehler: SQLSTATE 42000, nativer Fehler 208: [fake] first line  second "
              "line third\n");
    EXPECT_TRUE(r.out.ends_with("\n SQL-Fehler : 208\n")) << r.out;

    // When the driver has no diagnostic record, the line falls back to the bare status, so the
    // operator still learns that the statement failed and that the driver gave no reason.
    EXPECT_EQ(job_.Run({"RUN", "sys.ini", "ERROR_NO_DIAG", "/D"}).err,
              "Anweisung fehlgeschlagen mit Status -1, der Treiber nannte keinen Grund\n");
    EXPECT_EQ(job_.Run({"RUN", "sys.ini", "NO_DATA", "/D"}).err, "");
}

TEST_F(FakeRun, RefusedConnection) {
    // The login makes the fake driver refuse the connection with a fixed record. The line on
    // standard error is the same with and without /D; the switch adds to standard output alone.
    const Connection refused{"FAKE", kFakeDsn, "refuse", "geheim-123"};
    job_.WriteSystemFile(refused);
    ProcessResult r = job_.Run({"RUN", "sys.ini", "WITH_INFO"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "Verbindung '" + std::string(kFakeDsn) +
                         "' abgelehnt: ODBC-Fehler: SQLSTATE 28000, nativer Fehler 1045: "
                         "[unixODBC][fake] Zugang verweigert fuer diesen Benutzer\n");
    EXPECT_EQ(r.err.find("geheim-123"), std::string::npos);

    r = job_.Run({"RUN", "sys.ini", "WITH_INFO", "/D"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, " Parm = 'WITH_INFO'\n" + DbInfoBlock(refused) + "dbConnect_Status: -1\n");
    EXPECT_EQ(r.err, "Verbindung '" + std::string(kFakeDsn) +
                         "' abgelehnt: ODBC-Fehler: SQLSTATE 28000, nativer Fehler 1045: "
                         "[unixODBC][fake] Zugang verweigert fuer diesen Benutzer\n");
    // The log covers both runs above, so neither of them sent a statement after the refusal.
    EXPECT_EQ(Log().find("SQLExecDirect"), std::string::npos);
}

TEST_F(FakeRun, ConnectWithInfoRuns) {
    // This login makes the connection succeed with a warning. The run must take that as connected:
    // the exit code 100 is the statement's own "no row", which could not arise if the connection
    // had been given up.
    job_.WriteSystemFile({"FAKE", kFakeDsn, "with_info", "secret"});
    const ProcessResult r = job_.Run({"RUN", "sys.ini", "NO_DATA"});
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out, "");
}

}  // namespace

// All four values are sealed with one key: when the key fits one of them
// not, the check uses none (no statement file named after garbage, no
// connect) and shows no byte of what it decrypted.
TEST_F(SqliteRun, CheckUsesNoValueOfAFileTheKeyDoesNotFit) {
    std::ifstream in(job_.dir() + "/sys.ini", std::ios::binary);
    const std::string sysIni(std::istreambuf_iterator<char>(in), {});
    struct Case {
        const char* name;
        std::string systemFile;
        std::string keyFile;  // empty: the suite's key
        std::string failure;  // the start of the last line of the output
    };
    std::string utf16 = "\xFF\xFE";
    for (const char c : sysIni) utf16 += {c, '\0'};
    std::string lowerCase = sysIni;
    // Sealing the same text with the same key has to give the same hex digits as in sys.ini, or
    // the find below would return npos and replace would throw.
    const std::string sealedDb = job_.Seal(kSqliteDsn);
    std::string lowered = sealedDb;
    // The cast to unsigned char is required by tolower, whose behaviour is undefined for negative
    // values other than EOF.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lowerCase.replace(lowerCase.find(sealedDb), sealedDb.size(), lowered);
    const Case cases[] = {
        {"another key", sysIni, job_.Write("other-key", "ein anderer Schluessel\n", 0600),
         // DATABASE and DB_SYSTEM decrypt to bytes above 0x7E; LOGIN and PASS may too.
         "Systemdatei 'sys.ini': der Schlüssel passt nicht zu ihr (Zeilen 1, "},
        {"UTF-16", utf16, "",
         "Systemdatei 'sys.ini' ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM "
         "speichern"},
        {"lower-case hex", lowerCase, "",
         "Systemdatei 'sys.ini', Zeile 1 (DATABASE): der Wert steht in Hex mit Kleinbuchstaben, "
         "die zandorex-seal nie schreibt: den Wert neu versiegeln"},
    };
    const std::optional<std::string> ownKey = job_.options.env["ZANDOREX_KEY_FILE"];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job_.Write("sys.ini", c.systemFile);
        job_.options.env["ZANDOREX_KEY_FILE"] = c.keyFile.empty() ? ownKey : c.keyFile;
        const ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
        EXPECT_EQ(r.exitCode, 2);
        // Start of the last line: the search begins before the final line end. In "a\nb\n", of
        // size 4, it starts at 2, finds the line end at 1 and gives 2, the position of "b". With a
        // single line npos + 1 gives 0.
        const std::size_t lastLine = r.out.rfind('\n', r.out.size() - 2) + 1;
        EXPECT_EQ(r.out.substr(lastLine, c.failure.size()), c.failure) << r.out;
        // The system file is reported as readable in the two cases where its text can be parsed
        // and just the values do not fit. The UTF-16 file fails before that, so its "ok" line must
        // be absent.
        EXPECT_EQ(r.out.find("Systemdatei 'sys.ini': ok\n") != std::string::npos,
                  c.systemFile != utf16)
            << r.out;
        EXPECT_EQ(r.out.find("ok, Zeile"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Anweisung"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Verbindung"), std::string::npos) << r.out;
        // No decrypted byte shows: text, the German lines' umlauts aside.
        std::string text = r.out;
        // The umlauts are bytes outside ASCII that belong to the messages, so they are taken out
        // of the copy first. What remains has to be printable ASCII or a line end, and a byte that
        // came from a wrongly decrypted value would stand out.
        for (const std::string umlaut : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"})
            for (std::size_t at = text.find(umlaut); at != std::string::npos;
                 at = text.find(umlaut))
                text.erase(at, umlaut.size());
        for (const char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << r.out;
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// Every line of the check follows the locale, its report too.
TEST_F(SqliteRun, CheckSpeaksTheOperatorsLanguage) {
    // This locale has UTF-8 but no language, so the output is English. The charset alone must not
    // switch to German.
    job_.options.env["LC_ALL"] = "C.UTF-8";
    const ProcessResult r = job_.Check({"SETSTATUS", "sys.ini", "--connect"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("Key file '")) << r.out;
    for (const char* line : {"\nSystem file 'sys.ini': ok\n", "\nDATABASE: ok, line 1: ",
                             "\nStatement: ok, './ZANDOREX.SQLITE.INI' [SETSTATUS]: ",
                             "\nConnection 'zandorex_sqlite': ok\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const char* german : {"Zeile", "Anweisung", "Verbindung", "Schlüssel"})
        EXPECT_EQ(r.out.find(german), std::string::npos) << german << "\n" << r.out;
}

// The first cause names the root: the record that is missing, the data
// source that nobody set up, a name too long for ODBC; not what followed.
TEST_F(SqliteRun, TheFirstCauseIsTheRoot) {
    const std::string db = "S;A;1\n1;DATABASE;" + job_.Seal(kSqliteDsn) + "\n";
    const std::string login = "S;A;3\n3;LOGIN;" + job_.Seal("zx_user") + "\n";
    const std::string pass = "S;A;5\n5;PASS;" + job_.Seal(conn_.password) + "\n";
    const std::string dbSys = "S;A;7\n7;DB_SYSTEM;" + job_.Seal("SQLITE") + "\n";
    const auto named = [&](const std::string& dsn) {
        return "S;A;1\n1;DATABASE;" + job_.Seal(dsn) + "\n" + login + pass + dbSys;
    };
    // The limits follow each other: 33 characters are within the 40 allowed for the DATABASE
    // record, so the value is kept, and then exceed the 32 that ODBC allows, so no connection is
    // tried. Without a DB_SYSTEM record the run gets as far as the statement file and ends with 3,
    // not 255.
    const struct {
        const char* name;
        std::string systemFile;
        int exitCode;
        std::string firstCause;  // the start of the one line without /D
    } cases[] = {
        {"no DB_SYSTEM record", db + login + pass, 3,
         "Systemdatei 'sys.ini': kein Satz für DB_SYSTEM"},
        {"a data source nobody set up", named("zandorex_sqlit"), 255,
         "Keine Datenquelle 'zandorex_sqlit' eingerichtet in '" + job_.dir() + "/odbc.ini'"},
        {"a name longer than ODBC's 32", named(std::string(33, 'd')), 255,
         "Datenquelle '" + std::string(33, 'd') +
             "' hat 33 Zeichen, ODBC erlaubt höchstens 32: nicht verbunden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job_.Write("sys.ini", c.systemFile);
        const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "7"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.starts_with(c.firstCause)) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // A run that succeeds without LOGIN and PASS (SQLite needs neither) says nothing.
    job_.Write("sys.ini", db + dbSys);
    const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Rows(), "1|7|a,2|0|b");
}

// --connect is taken wherever it stands, as the run takes /D; after "--" it
// is an argument, which the statement never uses: a warning, no failure.
TEST_F(SqliteRun, CheckTakesConnectAnywhere) {
    const std::string connected = "\nVerbindung 'zandorex_sqlite': ok\n";
    // Arguments are numbered without the section, the system file, the option and "--", so in the
    // case with "--" the value 815 is argument 1 and the word after it argument 2. The misspelt
    // option is rejected as a wrong call instead of being passed on, since it could otherwise go
    // unnoticed that no connection was tested.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        bool connects;
        const char* line;  // in the output, standard error included; nullptr: none
    } cases[] = {
        {{"--connect", "SETSTATUS", "sys.ini", "815"}, 0, true, nullptr},
        {{"SETSTATUS", "--connect", "sys.ini", "815"}, 0, true, nullptr},
        {{"SETSTATUS", "sys.ini", "--connect", "815"}, 0, true, nullptr},
        {{"SETSTATUS", "sys.ini", "815", "--connect"}, 0, true, nullptr},
        {{"SETSTATUS", "sys.ini", "815", "--", "--connect"},
         0,
         false,
         "\nWarnung: Argument 2 '--connect': kein $parm und kein :parm der Anweisung hat seine "
         "Nummer; nicht verwendet\n"},
        // /connect is Windows' spelling only.
        {{"SETSTATUS", "sys.ini", "815", "/connect"}, 0, false, "\nWarnung: Argument 2 '/connect'"},
        {{"SETSTATUS", "sys.ini", "815", "--conect"},
         1,
         false,
         "zandorex-check: unbekannte Option '--conect' (ein PARAMETER, der mit -- beginnt, steht "
         "nach --)\nAufruf: zandorex-check "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessResult r = job_.Check(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(r.out.find(connected) != std::string::npos, c.connects) << r.out;
        if (c.line) {
            // Searches both streams, because warnings are part of the report on standard output
            // while the rejected option is reported on standard error.
            EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << r.out << r.err;
        }
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}

// A misspelt data source and a data source whose Driver names no installed
// driver: the check, with --connect in any place, prints the run's line.
TEST_F(SqliteRun, MisspeltDataSourceOrDriverNamedAsTheRunNamesThem) {
    const std::string ini = job_.dir() + "/odbc.ini";
    {
        std::ofstream out(ini, std::ios::app);
        out << "[zandorex_drv]\nDriver = ZX_SQLite_3\nDatabase = " << job_.dir() << "/test.db\n";
    }
    // Two faults that end in the same driver manager error are told apart: a name with no section
    // in odbc.ini, and a section whose Driver is not listed in odbcinst.ini. Each line names the
    // file in which the operator has to look.
    const struct {
        const char* dsn;
        std::string line;
    } cases[] = {
        {"zandorex_sqlit", "Keine Datenquelle 'zandorex_sqlit' eingerichtet in '" + ini + "'"},
        {"zandorex_drv",
         "Datenquelle 'zandorex_drv' nennt den Treiber 'ZX_SQLite_3', der nicht "
         "installiert ist; Treiber sind eingerichtet in '" +
             std::string(ZX_ODBCSYSINI_DIR) + "/odbcinst.ini': ODBC-Fehler: SQLSTATE IM002, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        Connection wrong = conn_;
        wrong.dsn = c.dsn;
        job_.WriteSystemFile(wrong);
        const ProcessResult r = job_.Run({"SETSTATUS", "sys.ini", "815"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_TRUE(r.err.starts_with(c.line)) << r.err;
        // The first line with its line end, taken from the run itself. The check must print
        // exactly these bytes as a line, so the two programs cannot drift apart in their wording
        // even where the table gives just the beginning.
        const std::string runLine = r.err.substr(0, r.err.find('\n') + 1);
        for (const std::vector<std::string>& call :
             {std::vector<std::string>{"SETSTATUS", "sys.ini", "815", "--connect"},
              std::vector<std::string>{"--connect", "SETSTATUS", "sys.ini", "815"}}) {
            const ProcessResult check = job_.Check(call);
            EXPECT_EQ(check.exitCode, 2) << check.out;
            EXPECT_NE(check.out.find("\n" + runLine), std::string::npos) << check.out;
        }
    }
    EXPECT_EQ(Rows(), "1|0|a,2|0|b");
}
