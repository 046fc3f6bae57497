// System file, statement file or key file that cannot be read: a directory
// in its place, or mode 000 for a user who is not root. Each gives its
// documented outcome, never a crash; and no outcome shows a secret.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const std::string start = "Schluesseldatei '" + target + "' " + keyReason;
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
        ExpectOutcome(c, target, r, "ist keine gewoehnliche Datei, sondern ein Verzeichnis: ");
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
                      "ist fuer diesen Benutzer (uid 65534) nicht lesbar: Permission denied; ");
        EXPECT_EQ(j.Rows(), "1|0|a,2|0|b") << c.name;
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

}  // namespace
