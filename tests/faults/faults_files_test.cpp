// System file, statement file or key file that cannot be read: a directory
// in its place, or mode 000 for a user who is not root. Each gives its
// documented outcome, never a crash; and no outcome shows a secret.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/fault_support.h"
#include "tests/faults/sqlite_job.h"

namespace {

enum class Unreadable { kSystemFile, kStatementFile, kKeyFile };

struct Case {
    const char* name;
    Unreadable which;
    int exitCode;
    std::string out;  // without /D
};

const std::vector<Case> kCases = {
    // No record read: the data source name stays empty and the connection is refused.
    {"system file", Unreadable::kSystemFile, 255, "dbConnect_Status: -1\n"},
    {"statement file", Unreadable::kStatementFile, 3, ""},
    {"key file", Unreadable::kKeyFile, 4, ""},
};

// The path that the case makes unreadable.
std::string Target(const SqliteJob& j, Unreadable which) {
    switch (which) {
        case Unreadable::kSystemFile:
            return j.Path("sys.ini");
        case Unreadable::kStatementFile:
            return j.Path("ZANDOREX.SQLITE.INI");
        case Unreadable::kKeyFile:
            return j.Path("key");
    }
    return {};
}

// keyReason: what the key file's message says after its name.
void ExpectOutcome(const Case& c, const std::string& target, const Outcome& r,
                   const std::string& keyReason) {
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.which == Unreadable::kKeyFile) {
        const std::string start = "Schlüsseldatei '" + target + "' " + keyReason;
        EXPECT_TRUE(r.err.starts_with(start)) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line\n" << r.err;
    } else {
        // The file is named by the cause line, on one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line\n" << r.err;
        EXPECT_NE(r.err.find(" kann nicht gelesen werden: "), std::string::npos) << r.err;
    }
}

TEST(UnreadableFiles, DirectoryInPlace) {
    for (const Case& c : kCases) {
        SqliteJob j;
        const std::string target = Target(j, c.which);
        ASSERT_EQ(unlink(target.c_str()), 0) << target;
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0) << target;
        const Outcome r =
            RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "7"}, j.job.options);
        ExpectOutcome(c, target, r, "ist keine gewöhnliche Datei, sondern ein Verzeichnis: ");
        EXPECT_EQ(j.Rows(), "1|0|a,2|0|b") << c.name;
    }
}

// As root every mode can be read, so the run drops to nobody, who owns the
// job's files and finds the one file at mode 000.
TEST(UnreadableFiles, ModeZeroAsAnotherUser) {
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               "--"};
    if (getuid() != 0) GTEST_SKIP() << "needs root to change to another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    {
        std::vector<std::string> probe = asNobody;
        probe.insert(probe.end(), {"/usr/bin/test", "-x", ZandorexPath()});
        if (RunProcess("/usr/bin/setpriv", probe).exitCode != 0) {
            GTEST_SKIP() << "nobody cannot reach " << ZandorexPath();
        }
    }
    for (const Case& c : kCases) {
        SqliteJob j;
        for (const std::string& f : {j.job.dir(), j.Path("sys.ini"), j.Path("ZANDOREX.SQLITE.INI"),
                                     j.Path("key"), j.Path("test.db"), j.Path("odbc.ini")}) {
            ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0) << f;
        }
        const std::string target = Target(j, c.which);
        ASSERT_EQ(chmod(target.c_str(), 0), 0);
        std::vector<std::string> args = asNobody;
        args.insert(args.end(), {ZandorexPath(), "SETSTATUS", "sys.ini", "7"});
        const Outcome r = RunWithStreams("/usr/bin/setpriv", args, j.job.options);
        ExpectOutcome(c, target, r,
                      "ist für diesen Benutzer (uid 65534) nicht lesbar: Permission denied; ");
        EXPECT_EQ(j.Rows(), "1|0|a,2|0|b") << c.name;
    }
}

// A caller kept out by a group it lacks is told that group, where it stands
// (the file or a folder on its way) and how the account gets in: joined, or
// joined but not yet in this session's groups (nobody's own group, with the
// process started in another).
TEST(UnreadableFiles, KeyOfAGroupTheCallerLacks) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to change to another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    if (RunProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                        "/usr/bin/test", "-x", ZandorexPath()})
            .exitCode != 0)
        GTEST_SKIP() << "nobody cannot reach " << ZandorexPath();
    constexpr gid_t kUsers = 100;  // Debian's "users", no member
    constexpr gid_t kNogroup = 65534;
    struct GroupCase {
        const char* name;
        gid_t keyGroup;
        bool inFolder;
        gid_t processGroup;
        std::string advice;
    };
    const GroupCase cases[] = {
        {"file", kUsers, false, kNogroup,
         "; ihre Gruppe 'users' darf sie lesen, und das Konto nobody ist nicht in ihr: es "
         "aufnehmen (usermod -aG users nobody) und neu anmelden\n"},
        {"folder", kUsers, true, kNogroup, " auf dem Weg lässt nur seine Gruppe 'users' ein, und "},
        {"not yet in this session", kNogroup, false, kUsers,
         "; ihre Gruppe 'nogroup' darf sie lesen, und das Konto nobody ist in ihr, dieser Prozess "
         "aber nicht: Gruppen gelten ab der nächsten Anmeldung; neu anmelden oder den Dienst neu "
         "starten\n"},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteJob j;
        for (const std::string& f : {j.job.dir(), j.Path("sys.ini"), j.Path("ZANDOREX.SQLITE.INI"),
                                     j.Path("test.db"), j.Path("odbc.ini")})
            ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0) << f;
        std::string key = j.Path("key");
        if (c.inFolder) {
            const std::string folder = j.Path("keys");
            ASSERT_EQ(mkdir(folder.c_str(), 0750), 0);
            ASSERT_EQ(chown(folder.c_str(), 0, c.keyGroup), 0);
            key = folder + "/key";
            ASSERT_EQ(rename(j.Path("key").c_str(), key.c_str()), 0);
        }
        ASSERT_EQ(chown(key.c_str(), 0, c.keyGroup), 0);
        ASSERT_EQ(chmod(key.c_str(), 0640), 0);
        ProcessOptions options = j.job.options;
        options.env["ZANDOREX_KEY_FILE"] = key;
        const std::vector<std::string> args = {
            "--reuid=65534",  "--regid=" + std::to_string(c.processGroup),
            "--clear-groups", "--",
            ZandorexPath(),   "SETSTATUS",
            "sys.ini",        "7"};
        const Outcome r = RunWithStreams("/usr/bin/setpriv", args, options);
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_TRUE(r.err.starts_with("Schlüsseldatei '" + key +
                                      "' ist für diesen Benutzer (uid 65534) nicht lesbar: "))
            << r.err;
        EXPECT_NE(r.err.find(c.advice), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("root und der Gruppe"), std::string::npos) << r.err;
        EXPECT_EQ(j.Rows(), "1|0|a,2|0|b");
    }
}

// Every way a run can end, with and without the trace: neither the password
// nor the key appears in what the tool prints.
TEST(Secrets, NeverInOutputOnAnyPath) {
    struct Path {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        void (*prepare)(SqliteJob&);
    };
    const std::vector<Path> paths = {
        {"success", {"SETSTATUS", "sys.ini", "815"}, 0, nullptr},
        {"no row", {"NOROW", "sys.ini", "1"}, 100, nullptr},
        {"statement error", {"MISSING", "sys.ini", "1"}, 1, nullptr},
        {"missing section", {"NOSUCH", "sys.ini", "1"}, 3, nullptr},
        {"too few arguments", {"SETSTATUS"}, 1, nullptr},
        {"missing system file", {"SETSTATUS", "none.ini", "1"}, 255, nullptr},
        {"unknown data source",
         {"SETSTATUS", "sys.ini", "1"},
         255,
         [](SqliteJob& j) {
             Connection c = j.conn;
             c.dsn = "zandorex_no_such_source";
             j.job.WriteSystemFile(c);
         }},
        {"key file missing",
         {"SETSTATUS", "sys.ini", "1"},
         4,
         [](SqliteJob& j) { j.job.options.env["ZANDOREX_KEY_FILE"] = j.Path("none"); }},
        {"key file open to others",
         {"SETSTATUS", "sys.ini", "1"},
         4,
         [](SqliteJob& j) { chmod(j.Path("key").c_str(), 0644); }},
    };
    for (const Path& p : paths) {
        for (const bool debug : {false, true}) {
            SqliteJob j;
            if (p.prepare) p.prepare(j);
            std::vector<std::string> args = p.args;
            if (debug) args.push_back("/D");
            const ProcessResult r = j.job.Run(args);
            const std::string what = std::string(p.name) + (debug ? " /D" : "");
            EXPECT_EQ(r.exitCode, p.exitCode) << what << "\n" << r.out << r.err;
            for (const std::string secret : {kFaultPassword, kJobKey}) {
                EXPECT_EQ(r.out.find(secret), std::string::npos) << what << ": " << r.out;
                EXPECT_EQ(r.err.find(secret), std::string::npos) << what << ": " << r.err;
            }
        }
    }
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// One key rule, one answer from every program: the run, the check, the seal,
// and --rekey with the key as the current one and as the new one.
TEST(KeyFiles, EveryProgramRefusesTheSameKeys) {
    const struct {
        const char* name;
        std::string bytes;
        int mode;
        std::string reason;  // after the file's name; empty: accepted
    } cases[] = {
        {"empty", "", 0600, "ist leer (nach dem Zeilenumbruch am Ende): "},
        {"one LF", "\n", 0600, "ist leer (nach dem Zeilenumbruch am Ende): "},
        {"one CR LF", "\r\n", 0600, "ist leer (nach dem Zeilenumbruch am Ende): "},
        {"0660", std::string(kJobKey) + "\n", 0660,
         "ist zu offen: Rechte 0660: die Gruppe darf sie schreiben"},
        {"0620", std::string(kJobKey) + "\n", 0620,
         "ist zu offen: Rechte 0620: die Gruppe darf sie schreiben"},
        {"0640", std::string(kJobKey) + "\n", 0640, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteJob j;
        const std::string key = j.job.Write("case-key", c.bytes, c.mode);
        const std::string start = "Schlüsseldatei '" + key + "' " + c.reason;
        const bool accepted = c.reason.empty();
        ProcessOptions withKey = j.job.options;
        withKey.env["ZANDOREX_KEY_FILE"] = key;
        ProcessOptions rekeyInput = j.job.options;
        rekeyInput.input = Slurp(j.Path("sys.ini"));
        ProcessOptions rekeyFrom = rekeyInput;
        rekeyFrom.env["ZANDOREX_KEY_FILE"] = key;
        const std::string otherKey = j.job.Write("other-key", "ein anderer Schluessel\n", 0600);
        ProcessOptions seal = withKey;
        seal.input = "wert\n";
        const struct {
            const char* program;
            ProcessResult r;
            int refused;
            bool onStandardOutput;  // the check's report
        } runs[] = {
            {"zandorex", RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "7"}, withKey), 4,
             false},
            {"zandorex-check", RunProcess(CheckPath(), {"SETSTATUS", "sys.ini"}, withKey), 2, true},
            {"zandorex-seal", RunProcess(SealPath(), {}, seal), 4, false},
            {"--rekey, current key", RunProcess(SealPath(), {"--rekey", otherKey}, rekeyFrom), 4,
             false},
            {"--rekey, new key", RunProcess(SealPath(), {"--rekey", key}, rekeyInput), 4, false},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.program);
            EXPECT_EQ(run.r.exitCode, accepted ? 0 : run.refused) << run.r.out << run.r.err;
            const std::string& message = run.onStandardOutput ? run.r.out : run.r.err;
            if (!accepted) {
                EXPECT_TRUE(message.starts_with(start)) << message;
            }
        }
        EXPECT_EQ(j.Rows(), accepted ? "1|7|a,2|0|b" : "1|0|a,2|0|b");
    }
}

// A catch-all record that holds the password answers the other lookups too:
// before the data source (all four), or after it (LOGIN, PASS, DB_SYSTEM).
// Its text then stands in the trace, the statement file's name, the check's
// lines and the connection's: in every one only as ********.
TEST(Secrets, PasswordMaskedInEveryLineThroughACatchAll) {
    const struct {
        const char* name;
        bool first;
        std::vector<std::string> args;
        int exitCode;
        std::string shown;  // where the mask stands, in out and err
    } cases[] = {
        {"after: run", false, {"SETSTATUS", "sys.ini", "7"}, 3, "ZANDOREX.********.INI"},
        {"after: run /D",
         false,
         {"SETSTATUS", "sys.ini", "7", "/D"},
         3,
         "  DbSys    = '********'\n  DbName   = 'zandorex_sqlite'\n  Benutzer = '********'"},
        {"after: check", false, {"SETSTATUS", "sys.ini"}, 2, "ZANDOREX.********.INI"},
        {"after: check --connect",
         false,
         {"SETSTATUS", "sys.ini", "--connect"},
         2,
         "ZANDOREX.********.INI"},
        {"first: run", true, {"SETSTATUS", "sys.ini", "7"}, 255, ""},
        {"first: run /D",
         true,
         {"SETSTATUS", "sys.ini", "7", "/D"},
         255,
         "  DbName   = '********'"},
        {"first: check", true, {"SETSTATUS", "sys.ini"}, 2, "DATABASE: ok, Zeile 1"},
        {"first: check --connect",
         true,
         {"SETSTATUS", "sys.ini", "--connect"},
         2,
         "Keine Datenquelle '********' eingerichtet in '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteJob j;
        const std::string catchAll = ";ohne Sektion\n0;LOGIN;" + j.job.Seal(kFaultPassword) + "\n";
        const std::string database = "K;D;1\n1;DATABASE;" + j.job.Seal(kSqliteDsn) + "\n";
        j.job.Write("sys.ini", c.first ? catchAll + database : database + catchAll);
        const bool check = c.args.size() < 3 || c.args[2] == "--connect";
        const ProcessResult r = check ? j.job.Check(c.args) : j.job.Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const std::string all = r.out + r.err;
        EXPECT_EQ(all.find(kFaultPassword), std::string::npos) << all;
        EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    }
}

}  // namespace
