// Files an attacker or a careless operator puts in place of the system file
// or the key file: each run ends promptly (a FIFO or a device once blocked
// the open or read without end) with its documented status, and no output
// shows the password or the key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/fault_support.h"
#include "tests/faults/sqlite_job.h"

namespace {

constexpr const char* kOtherKey = "Anderer-Schlüssel-0644";

void ReplaceByFifo(const std::string& path) {
    ASSERT_EQ(unlink(path.c_str()), 0) << path;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// Devices are named by their own paths, never linked from the job's folder:
// a link there would be followed by whatever tidies the folder up.
void UseKey(SqliteJob& j, const std::string& path) {
    j.job.options.env["ZANDOREX_KEY_FILE"] = path;
}

struct Case {
    const char* name;
    void (*prepare)(SqliteJob&);
    std::string systemFile;  // the second argument
    int exitCode;
    std::string out;        // without /D
    std::string keyReason;  // what the key message says after the file's name; "" no message
    bool needsRoot = false;
};

const std::string kRefused = "dbConnect_Status: -1\n";

const std::vector<Case> kCases = {
    {"system file: FIFO", [](SqliteJob& j) { ReplaceByFifo(j.Path("sys.ini")); }, "sys.ini", 255,
     kRefused, ""},
    {"system file: /dev/zero", nullptr, "/dev/zero", 255, kRefused, ""},
    {"system file: character device", nullptr, "/dev/null", 255, kRefused, ""},
    {"system file: symlink to a regular file",
     [](SqliteJob& j) {
         ASSERT_EQ(rename(j.Path("sys.ini").c_str(), j.Path("real.ini").c_str()), 0);
         ASSERT_EQ(symlink("real.ini", j.Path("sys.ini").c_str()), 0);
     },
     "sys.ini", 0, "", ""},
    {"key: FIFO", [](SqliteJob& j) { ReplaceByFifo(j.Path("key")); }, "sys.ini", 4, "",
     "ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe): "},
    {"key: /dev/zero", [](SqliteJob& j) { UseKey(j, "/dev/zero"); }, "sys.ini", 4, "",
     "ist keine gewöhnliche Datei, sondern eine Gerätedatei: "},
    {"key: /dev/null, once an empty key", [](SqliteJob& j) { UseKey(j, "/dev/null"); }, "sys.ini",
     4, "", "ist keine gewöhnliche Datei, sondern eine Gerätedatei: "},
    {"key: symlink to a 0644 file",
     [](SqliteJob& j) {
         UseKey(j, j.Path("link"));
         ASSERT_EQ(chmod(j.Path("key").c_str(), 0644), 0);
         ASSERT_EQ(symlink("key", j.Path("link").c_str()), 0);
     },
     "sys.ini", 4, "", "ist zu offen: Rechte 0644: andere dürfen lesen; "},
    {"key: symlink to the 0600 file",
     [](SqliteJob& j) {
         UseKey(j, j.Path("link"));
         ASSERT_EQ(symlink("key", j.Path("link").c_str()), 0);
     },
     "sys.ini", 0, "", ""},
    {"key: owned by another user",
     [](SqliteJob& j) { ASSERT_EQ(chown(j.Path("key").c_str(), 65534, 65534), 0); }, "sys.ini", 4,
     "", "gehört uid 65534, weder diesem Benutzer (uid 0) noch root: ", true},
    {"system file: catch-all PASS record first",
     [](SqliteJob& j) { PrependCatchAllPassRecord(j.Path("sys.ini")); }, "sys.ini", 0, "", ""},
};

TEST(HostileFiles, EachEndsWithItsStatusAndNoSecret) {
    for (const Case& c : kCases) {
        if (c.needsRoot && getuid() != 0) continue;
        for (const bool debug : {false, true}) {
            SqliteJob j;
            if (c.prepare) c.prepare(j);
            std::vector<std::string> args = {"SETSTATUS", c.systemFile, "7"};
            if (debug) args.push_back("/D");
            const Outcome r = RunWithStreams(ZandorexPath(), args, j.job.options);
            const std::string what = std::string(c.name) + (debug ? " /D" : "");
            EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out << r.err;
            if (!debug) {
                EXPECT_EQ(r.out, c.out) << what;
            }
            if (!c.keyReason.empty()) {
                const std::string message = "Schlüsseldatei '" +
                                            j.job.options.env["ZANDOREX_KEY_FILE"].value() + "' " +
                                            c.keyReason;
                EXPECT_TRUE(r.err.starts_with(message)) << what << "\n" << r.err;
            } else if (!debug) {
                EXPECT_EQ(r.err.empty(), c.exitCode == 0 || c.exitCode == 100) << what << r.err;
            }
            if (debug && c.exitCode == 0) {
                // What the driver was sent as user: SQLite takes no login, so the trace shows it.
                EXPECT_NE(r.out.find("  Benutzer = 'zx_user'\n"), std::string::npos) << r.out;
            }
            EXPECT_EQ(j.Rows(), c.exitCode == 0 ? "1|7|a,2|0|b" : "1|0|a,2|0|b") << what;
            for (const std::string secret : {kFaultPassword, kJobKey}) {
                EXPECT_EQ(r.out.find(secret), std::string::npos) << what << ": " << r.out;
                EXPECT_EQ(r.err.find(secret), std::string::npos) << what << ": " << r.err;
            }
        }
    }
}

// The mode is taken from the file that is read: a symlink flipped between a
// 0600 key and a 0644 file holding another key never gets the other key
// through. Under it the values decrypt to garbage and the connection fails.
TEST(HostileFiles, FlippedSymlinkNeverPassesTheOpenKey) {
    SqliteJob j;
    const std::string open = j.job.dir() + "/open-key";
    std::FILE* f = std::fopen(open.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kOtherKey, f);
    std::fclose(f);
    ASSERT_EQ(chmod(open.c_str(), 0644), 0);
    const std::string link = j.Path("link"), next = j.Path("link.next");
    ASSERT_EQ(symlink("key", link.c_str()), 0);
    j.job.options.env["ZANDOREX_KEY_FILE"] = link;

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool toOpen = true; !stop; toOpen = !toOpen) {
            unlink(next.c_str());
            if (symlink(toOpen ? "open-key" : "key", next.c_str()) == 0)
                rename(next.c_str(), link.c_str());
        }
    });
    int refused = 0, ran = 0;
    for (int i = 0; i < 300; ++i) {
        const Outcome r =
            RunWithStreams(ZandorexPath(), {"SETSTATUS", "sys.ini", "7"}, j.job.options);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 4)
            << i << ": " << r.exitCode << r.out << r.err;
        ++(r.exitCode == 0 ? ran : refused);
        ASSERT_EQ(r.err.find(kOtherKey), std::string::npos);
    }
    stop = true;
    flipper.join();
    RecordProperty("ran", ran);
    RecordProperty("refused", refused);
}

}  // namespace
