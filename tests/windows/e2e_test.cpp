// ZANDOREX.EXE end to end on Windows: the real GetPrivateProfileStringA, the
// CRT's text mode, odbc32 and, under Wine, the host's unixODBC and SQLite
// driver behind it. The data source is named by ZANDOREX_WINE_DSN (set by
// scripts/test-windows); its tables are made here through the same odbc32.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sysfile/cipher.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/windows/e2e_support.h"

namespace {

// SetUp writes these bytes to zx.key and SystemFile seals with them. The two uses must match, or
// the runs cannot read the sealed values.
const char kKey[] = "WineKey";
const char kPassword[] = "Geheim-123";

// An unset variable gives "", because a std::string must not be built from a null pointer. SetUp
// then stops on the empty name.
std::string Dsn() {
    const char* dsn = std::getenv("ZANDOREX_WINE_DSN");
    return dsn != nullptr ? dsn : "";
}

// The leading :: in the call is needed: inside this namespace the plain name finds this overload
// first and hides the shared helper. The rekey test expects "4 values resealed", one for each
// record here, so a further record changes that message.
std::string SystemFile(const std::string& dsn) {
    // CR LF line ends, as Windows editors write them: text mode must drop the CR.
    return ::SystemFile(
        {{"DATABASE", dsn}, {"LOGIN", "zx"}, {"PASS", kPassword}, {"DB_SYSTEM", "SQLITE"}}, kKey);
}

// GoogleTest builds a new fixture for each test, so folder and connection are fresh, but table T
// lives in the shared data source. Two copies of these tests on one data source at once would
// disturb each other.
class WindowsEndToEnd : public ::testing::Test {
protected:
    // A failed ASSERT here returns from SetUp, and GoogleTest then does not run the test body.
    void SetUp() override {
        // Checked before connected(), so that a missing variable is reported as such and not as a
        // failed connect.
        ASSERT_FALSE(Dsn().empty())
            << "ZANDOREX_WINE_DSN names no data source (run scripts/test-windows)";
        ASSERT_TRUE(db_.connected()) << "cannot connect to " << Dsn();
        // The table outlives the test that made it, so the one from an earlier test has to go
        // first.
        ASSERT_TRUE(db_.Exec("DROP TABLE IF EXISTS T"));
        ASSERT_TRUE(db_.Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, S TEXT NOT NULL)"));
        // Tests that expect no change look for this 'neu' again.
        ASSERT_TRUE(db_.Exec("INSERT INTO T VALUES (815, 'neu')"));
        keyFile_ = dir_.Write("zx.key", kKey);
        dir_.Write("sys.ini", SystemFile(Dsn()));
        // The expected trace shows how an entry is read: SQL001 and SQL002 are joined, each with a
        // blank before it, and the outer double quotes of SQL002 are dropped. [Broken] sets a NOT
        // NULL column to NULL to draw an error from the driver. [Bound] uses :parm02 twice to show
        // that one argument can fill two places.
        dir_.Write("ZANDOREX.SQLITE.INI",
                   "[SetStatus]\r\n"
                   "SQL001 = UPDATE T SET S = '$parm02'\r\n"
                   "SQL002=\"WHERE ID = $parm01 AND S <> '" +
                       std::string(100, 'x') +
                       "'\"\r\n"
                       "[Broken]\r\nSQL001=UPDATE T SET S = NULL WHERE ID = $parm01\r\n"
                       "[Bound]\r\nSQL001=UPDATE T SET S = :parm02 || :parm02\r\n"
                       "SQL002=WHERE ID = :parm01\r\n");
    }

    ProcessResult Run(const std::vector<std::string>& args) {
        return RunProcess(ZandorexPath(), args, InDir(keyFile_));
    }

    // The working directory is the test's folder, so that the relative "sys.ini" is found there.
    // Pass "" for a run with no key file set.
    ProcessOptions InDir(const std::string& keyFile) const {
        ProcessOptions options;
        options.cwd = dir_.path();
        options.env["ZANDOREX_KEY_FILE"] = keyFile;
        return options;
    }

    TempDir dir_;
    // Connects while the fixture is constructed, before SetUp runs, so a failure shows only
    // through connected(). It is a connection apart from the one ZANDOREX.EXE opens, so it sees a
    // change only once that run has committed it.
    OdbcClient db_{Dsn(), "", ""};
    std::string keyFile_;
};

TEST_F(WindowsEndToEnd, UpdateRunsSilentlyAndChangesTheRow) {
    // The section stands in the file as [SetStatus], so this run also needs a match that ignores
    // case.
    const ProcessResult r = Run({"SETSTATUS", "sys.ini", "815", "fertig"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "fertig");
}

TEST_F(WindowsEndToEnd, TraceShowsTheStatementAndNeverThePassword) {
    // /D stands between the two values on purpose: it must not count as a parameter, so "fertig"
    // still becomes $parm02.
    const ProcessResult r = Run({"SetStatus", "sys.ini", "815", "/D", "fertig"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string statement =
        " UPDATE T SET S = 'fertig' WHERE ID = 815 AND S <> '" + std::string(100, 'x') + "'";
    // The child's text mode turns each \n into CR LF on the pipe, so the expected text goes
    // through Crlf before the search.
    EXPECT_NE(r.out.find(Crlf("  DbSys    = 'SQLITE'\n  DbName   = '" + Dsn() + "'\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(Crlf("\nSQL-Statement modifiziert:\n'" + statement + "'\n\n")),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(Crlf("\n SQL-Fehler : 0\n"))) << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    EXPECT_EQ(r.err.find(kPassword), std::string::npos);
}

TEST_F(WindowsEndToEnd, OutcomesAsExitCodes) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"SETSTATUS", "sys.ini", "999", "x"}, 100},  // no row matched
        {{"BROKEN", "sys.ini", "815"}, 19},           // NOT NULL: the driver's native error
        {{"NOSUCHSECTION", "sys.ini", "815"}, 3},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << "\n" << r.out << r.err;
    }
    // One check serves all three runs, since none may change the row: 999 matches no ID, NULL
    // breaks the constraint, and the last finds no section.
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "neu");
}

TEST_F(WindowsEndToEnd, BoundValuesTravelAsData) {
    // Pasted into the statement, the single quote would end the literal and the dashes would start
    // a comment.
    const std::string hostile = "O'Brien; --\"";
    ProcessResult r = Run({"BOUND", "sys.ini", "815", hostile, "/D"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Placeholders become ? in the order they stand in the statement, and the bindings are listed
    // in that order: 02, 02, then 01.
    EXPECT_NE(r.out.find(Crlf("\nSQL-Statement modifiziert:\n' UPDATE T SET S = ? || ? WHERE ID = "
                              "?'\n\n Parameter 02 gebunden = '" +
                              hostile + "'\n Parameter 02 gebunden = '" + hostile +
                              "'\n Parameter 01 gebunden = '815'\n\n SQL-Fehler : 0\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), hostile + hostile);

    // Pasted as text, this condition would match every row. Bound, it is one value that equals no
    // ID, hence 100 for no row.
    r = Run({"BOUND", "sys.ini", "815 OR 1=1", "x"});
    EXPECT_EQ(r.exitCode, 100) << r.out << r.err;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), hostile + hostile);
}

// A Windows parent sees 255, not 0xFFFFFFFF: `if errorlevel 1` is true for it.
TEST_F(WindowsEndToEnd, RefusedConnectionExitsAs255) {
    // Sealed with the same key as sys.ini, so the file reads well and only the connect fails.
    dir_.Write("other.ini", SystemFile("ZX_NO_SUCH_DSN"));
    const ProcessResult r = Run({"SETSTATUS", "other.ini", "815", "x"});
    EXPECT_EQ(r.exitCode, 255);
    // The status is printed as -1, while the exit code is its low byte, 255.
    EXPECT_EQ(r.out, Crlf("dbConnect_Status: -1\n"));
}

TEST_F(WindowsEndToEnd, KeyFileBesideTheExecutableWhenNoneIsSet) {
    // The program gets a folder of its own below the working directory, so the key is found only
    // by looking beside the executable, not in the current folder.
    const std::string exe = dir_.path() + "\\bin\\ZANDOREX.EXE";
    std::filesystem::create_directory(dir_.path() + "\\bin");
    std::filesystem::copy_file(ZandorexPath(), exe);
    dir_.Write("bin\\ZANDOREX.KEY", kKey);
    const ProcessResult r = RunProcess(exe, {"SETSTATUS", "sys.ini", "815", "beside"}, InDir(""));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "beside");
}

// Wine gives the host's mode as the DACL: 0644 grants Everyone read, 0600
// the owner and SYSTEM only. scripts/test-windows makes both files.
TEST_F(WindowsEndToEnd, WorldReadableKeyIsRefusedOwnKeyIsUsed) {
    const char* open = std::getenv("ZANDOREX_WINE_KEY_0644");
    const char* own = std::getenv("ZANDOREX_WINE_KEY_0600");
    if (open == nullptr || own == nullptr) GTEST_SKIP() << "run by scripts/test-windows";
    // Written in place: the files keep their modes, so their DACLs.
    for (const char* path : {open, own}) {
        // The temporary stream closes at the end of this statement, so the key is on disk before
        // the child process opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kKey;
    }
    ProcessResult r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "x"}, InDir(open));
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    // Wine's interface language follows LC_ALL=C.UTF-8: English.
    EXPECT_EQ(r.err, Crlf("Key file '" + std::string(open) +
                          "' is too open: the group Everyone (S-1-1-0) has rights (RX); "
                          "fix with: icacls \"" +
                          open +
                          "\" /inheritance:r /grant:r \"%USERNAME%:R\" *S-1-5-18:F "
                          "*S-1-5-32-544:F /remove *S-1-1-0\n"));
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "neu");

    // The same key bytes as in the refused file: only the rights differ.
    r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "eigen"}, InDir(own));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "eigen");
}

// The reason of a failed system call in Windows's own words (FormatMessage,
// the user's language), never the C runtime's POSIX texts.
TEST_F(WindowsEndToEnd, SystemReasonsAreWindowsWords) {
    // Builds the expected reason from the running system, so the test holds in whatever language
    // Windows answers.
    const auto words = [](DWORD error) {
        char text[512] = {};
        // IGNORE_INSERTS is needed because no arguments are passed for messages with placeholders
        // such as %1. On failure n is 0, and the lambda falls back to "Windows error" and the
        // number.
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, error, 0, text, sizeof text, nullptr);
        // System messages usually end in a full stop and CR LF. These are cut because the tool's
        // line goes on after the reason.
        std::string s(text, n);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == '.'))
            s.pop_back();
        return s.empty() ? "Windows error " + std::to_string(error) : s;
    };
    // Makes sure real message text is available. With the fallback on both sides, the comparisons
    // below would prove little.
    ASSERT_NE(words(ERROR_FILE_NOT_FOUND), "Windows error 2");
    std::filesystem::create_directory(dir_.path() + "/folder.ini");
    const struct {
        std::vector<std::string> args;
        std::string key;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"SETSTATUS", "nosuch.ini", "815"},
         keyFile_,
         255,
         // A relative path comes with the folder it was looked for in.
         "System file 'nosuch.ini' in '*' cannot be read: " + words(ERROR_FILE_NOT_FOUND) + "\n"},
        {{"SETSTATUS", "folder.ini", "815"},
         keyFile_,
         255,
         "System file 'folder.ini' in '*' cannot be read: " + words(336) + "\n"},
        {{"SETSTATUS", "sys.ini", "815"},
         dir_.path() + "\\nosuch.key",
         4,
         "Key file '" + dir_.path() + "\\nosuch.key' is missing: " + words(ERROR_FILE_NOT_FOUND) +
             "; create it or set ZANDOREX_KEY_FILE to it\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunProcess(ZandorexPath(), c.args, InDir(c.key));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // '*' stands for the folder, whatever Wine calls it.
        const std::string expected = Crlf(c.err);
        // With the opening quote at any, the star is at any + 1 and the closing quote at any + 2.
        // The prefix therefore keeps the opening quote, the suffix starts with the closing one,
        // and only the folder between them is left open.
        const std::size_t any = expected.find("'*'");
        if (any == std::string::npos) {
            EXPECT_EQ(r.err, expected);
        } else {
            EXPECT_TRUE(r.err.starts_with(expected.substr(0, any + 1))) << r.err;
            EXPECT_TRUE(r.err.ends_with(expected.substr(any + 2))) << r.err;
        }
        EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    }
}

TEST_F(WindowsEndToEnd, FolderAsTheKeyIsNamedAsOne) {
    const ProcessResult r =
        RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "x"}, InDir(dir_.path()));
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_TRUE(r.err.starts_with("Key file '" + dir_.path() +
                                  "' is a folder, not a file: the key must stand in a file"))
        << r.err;
}

TEST_F(WindowsEndToEnd, SealWritesWhatTheToolReads) {
    ProcessOptions options = InDir(keyFile_);
    options.input = "SQLITE\r\n";
    const ProcessResult r = RunProcess(SealPath(), {}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The CR LF of the input must not be sealed with the value. The exact comparison also relies
    // on equal key and text giving equal sealed text.
    EXPECT_EQ(r.out, Crlf(sysfile::Cipher(kKey).Encrypt("SQLITE") + "\n"));
}

// The rotation the guide teaches: in place, the run reads the file with the
// new key, and nothing is left beside it.
TEST_F(WindowsEndToEnd, RekeyInPlaceThenTheRunNeedsTheNewKey) {
    const std::string newKey = dir_.Write("new.key", "NeuerWineKey\r\n");
    // The old key comes from ZANDOREX_KEY_FILE, the new one from the argument after --rekey.
    ProcessResult r = RunProcess(SealPath(), {"--rekey", newKey, "sys.ini"}, InDir(keyFile_));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, Crlf("4 values resealed\n"));
    std::size_t entries = 0;
    // A temporary or backup file left by the rekey would raise the count to 5.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path()))
        ++entries;
    EXPECT_EQ(entries, 4u);  // zx.key, sys.ini, the statement file, new.key
    r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "neu-2"}, InDir(newKey));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(db_.One("SELECT S FROM T WHERE ID = 815"), "neu-2");
}

// The attributes stay (read-only and hidden among them); a file with a
// second name is refused and left as it is, and so is that name.
TEST_F(WindowsEndToEnd, RekeyInPlaceKeepsTheAttributesAndRefusesAHardLink) {
    const std::string newKey = dir_.Write("new.key", "NeuerWineKey\r\n");
    const std::string path = dir_.path() + "\\sys.ini";
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), kept));
    ProcessResult r = RunProcess(SealPath(), {"--rekey", newKey, "sys.ini"}, InDir(keyFile_));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The mask compares just these two bits, as the system may set others, such as the archive
    // bit.
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & kept, kept);
    r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "neu-3"}, InDir(newKey));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // Clears both attributes, so that the rest of the test is about the second name alone.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    const std::string other = dir_.path() + "\\other.ini";
    if (!CreateHardLinkA(other.c_str(), path.c_str(), nullptr))
        GTEST_SKIP() << "no hard links here";
    // The keys change places: sys.ini is now sealed with the new key, so this would turn it back
    // to the old one.
    r = RunProcess(SealPath(), {"--rekey", keyFile_, "sys.ini"}, InDir(newKey));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, Crlf("System file 'sys.ini' has 2 names (hard links): left as it is; the "
                          "other names would keep the old key's values; re-key the file with "
                          "one name\n"));
    // The new key still opens the file, which shows that the refused rekey did not reseal it.
    r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "neu-4"}, InDir(newKey));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// cmd's set keeps the quotes: the line says so, with no doubled quotes.
TEST_F(WindowsEndToEnd, QuotedKeySettingIsNamed) {
    // The quotes become part of the variable's value, as after set NAME="path" in cmd.
    const ProcessResult r = RunProcess(ZandorexPath(), {"SETSTATUS", "sys.ini", "815", "x"},
                                       InDir("\"" + keyFile_ + "\""));
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    // The message gives the setting as it stands, quotes included, and then the same path without
    // them.
    EXPECT_EQ(r.err, Crlf("Setting ZANDOREX_KEY_FILE=\"" + keyFile_ +
                          "\": the quotes are part of the setting (cmd keeps them); set it "
                          "without them: set ZANDOREX_KEY_FILE=" +
                          keyFile_ + "\n"));
}

}  // namespace
