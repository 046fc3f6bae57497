// zandorex-seal as administrators run it: value on standard input, key from
// the key setting, value text on standard output.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/rekey.h"
#include "sysfile/sysfile.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"

namespace {

constexpr std::string_view kKey = "Kx7#pQ2";

class Seal : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args, std::optional<std::string> input) {
        ProcessOptions options;
        options.env["ZANDOREX_KEY_FILE"] = keyFile_;
        options.input = std::move(input);
        return RunProcess(SealPath(), args, options);
    }

    TempDir dir_;
    std::string keyFile_ = dir_.Write("key", std::string(kKey) + "\n", 0600);
};

TEST_F(Seal, RoundTripIntoTheLookup) {
    for (const std::string& plain :
         std::vector<std::string>{"Geheim;Wert 1", "", "exactly8", std::string(45, 'x')}) {
        for (const std::string end : {"", "\n", "\r\n"}) {
            const ProcessResult r = Run({}, plain + end);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            ASSERT_TRUE(r.out.ends_with('\n'));
            const std::string text = r.out.substr(0, r.out.size() - 1);
            EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;

            const sysfile::Cipher cipher(kKey);
            EXPECT_EQ(cipher.Decrypt(text).View(), plain);

            const auto sys =
                platform::ReadTextFile(dir_.Write("sys.ini", "x;S;y\n3;PASS;" + r.out));
            ASSERT_TRUE(sys.has_value());
            EXPECT_EQ(sysfile::LookUpConnectionValues(*sys, cipher).password.View(), plain);
        }
    }
}

TEST_F(Seal, NeverTakesTheValueFromArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Geheim"}, {"-h"}, {"--", "Geheim"}}) {
        const ProcessResult r = Run(args, "Geheim\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Standardeingabe"), std::string::npos) << r.err;
    }
}

TEST_F(Seal, KeyErrorsEndWithFour) {
    keyFile_ = dir_.path() + "/missing";
    ProcessResult r = Run({}, "Geheim\n");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Schlüsseldatei '" + keyFile_ + "' fehlt: ")) << r.err;

    keyFile_ = dir_.Write("open-key", "TopSecretKey\n", 0644);
    r = Run({}, "Geheim\n");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("TopSecretKey"), std::string::npos);
    EXPECT_NE(r.err.find("open-key"), std::string::npos);
}

TEST_F(Seal, RefusesValueThatCannotComeBack) {
    const ProcessResult r = Run({}, std::string("ab\0cd", 5));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Null-Byte"), std::string::npos);

    // Notepad's "Unicode": named as such, not as a stray NUL.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("Geheim\r\n")) utf16 += {c, '\0'};
    const ProcessResult named = Run({}, utf16);
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_EQ(named.out, "");
    EXPECT_TRUE(named.err.starts_with("Der Wert ist in UTF-16 ")) << named.err;
}

// At a terminal the value is asked for twice and never shown; the two must
// agree, and the terminal echoes again on every way out, Ctrl-C included.
TEST_F(Seal, AtATerminalAsksTwiceUnseen) {
    ProcessOptions options;
    options.env["ZANDOREX_KEY_FILE"] = keyFile_;
    // The prompts' line ends, then the value text (none for an empty value).
    const std::regex sealed("Noch einmal: \r\n([0-9A-F]*)\r\n");
    const struct {
        const char* name;
        std::string first;
        std::string second;  // empty: Ctrl-C at the second prompt
        int exitCode;
        std::string shown;  // what the terminal shows besides the prompts
    } cases[] = {
        {"same", "Geheim;1\n", "Geheim;1\n", 0, ""},
        {"empty", "\n", "\n", 0, ""},
        {"different", "Geheim;1\n", "Geheim;2\n", 2,
         "Die beiden Eingaben sind verschieden: nichts versiegelt"},
        {"ctrl-c", "Geheim;1\n", "", 130, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess seal(SealPath(), {}, options);
        EXPECT_NE(seal.ReadUntil("Zu versiegelnder Wert: ").find("Zu versiegelnder Wert: "),
                  std::string::npos);
        EXPECT_FALSE(seal.Echoes());
        seal.Type(c.first);
        seal.ReadUntil("Noch einmal: ");
        seal.Type(c.second.empty() ? "Geh\x03" : c.second);
        const ProcessResult r = seal.Wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_TRUE(seal.Echoes());
        EXPECT_EQ(r.out.find("Geh"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Noch einmal: "), std::string::npos) << r.out;
        if (!c.shown.empty()) {
            EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        }
        std::smatch text;
        ASSERT_EQ(std::regex_search(r.out, text, sealed), c.exitCode == 0) << r.out;
        if (c.exitCode == 0) {
            const std::string plain = c.first.substr(0, c.first.size() - 1);
            EXPECT_EQ(sysfile::Cipher(kKey).Decrypt(text[1].str()).View(), plain);
        }
    }
}

// Values an editor or cmd's echo changed without a word: sealed as given,
// with a warning that never shows the value.
TEST_F(Seal, WarnsOfAMarkOrBlankItStillSeals) {
    const std::string bom = "Warnung: der Wert beginnt mit einer UTF-8-BOM";
    const std::string blank = "Warnung: der Wert endet mit einem Leerzeichen";
    const struct {
        std::string input;
        std::string plain;
        std::vector<std::string> warnings;
    } cases[] = {
        {"orders-db \r\n", "orders-db ", {blank}},
        {"orders-db\t\n", "orders-db\t", {blank}},
        {"\xEF\xBB\xBForders-db\r\n", "\xEF\xBB\xBForders-db", {bom}},
        {"\xEF\xBB\xBForders-db \n", "\xEF\xBB\xBForders-db ", {bom, blank}},
        {" orders-db\n", " orders-db", {}},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Run({}, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(r.out.ends_with('\n'));
        EXPECT_EQ(sysfile::Cipher(kKey).Decrypt(r.out.substr(0, r.out.size() - 1)).View(), c.plain);
        EXPECT_EQ(r.err.find("orders-db"), std::string::npos) << r.err;
        for (const std::string& w : c.warnings)
            EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
                  static_cast<long>(c.warnings.size()))
            << r.err;
    }
}

// --rekey on a file with everything the lookup reads around its values:
// CR LF and LF lines, a lone CR, values that are no whole hex blocks, an
// empty value, a line B without ';', an odd last line and bytes after a
// Ctrl-Z. Only the four values a run reads change, to what sealing them
// under the new key gives; rekeying back gives the file byte for byte.
TEST_F(Seal, RekeyResealsEveryValueAndKeepsEveryOtherByte) {
    constexpr std::string_view kNewKey = "neuer Schlüssel 2";
    const std::string newKeyFile = dir_.Write("new-key", std::string(kNewKey) + "\r\n", 0600);
    const sysfile::Cipher oldCipher(kKey), newCipher(kNewKey);
    const std::string longValue(30, 'L');
    // {text before the value, plain or nullopt for a fixed value text, text after}
    struct Piece {
        std::string before;
        std::optional<std::string> plain;
        std::string after;
    };
    const std::vector<Piece> pieces = {
        {"KORVALDEN;Datenbank;1\r\n1;DATABASE;", "orders-db", "\r\n"},
        {"K;Daten\rbank;2\n2;LOGIN;", "zx_user", "\n"},
        {";;\r\n3;PASS;", "geheim;mit;Semikolon", "\r\n"},
        {"K;x;4\n4;DB_SYSTEM;", longValue, "\n"},
        {"K;x;5\n5;LOWER;", std::nullopt, "\n"},    // lower-case hex: stays
        {"K;x;6\n6;PART;", std::nullopt, "\n"},     // 15 characters: stays
        {"K;x;7\n7;EMPTY;", std::nullopt, "\r\n"},  // empty: nothing to do
        {"K;x;8\n8;ONE", std::nullopt, "\n"},       // one ';': the value after it
        {"K;x;9\n", std::nullopt, "ohne Semikolon\n"},
        {"ungerade letzte Zeile;x;", std::nullopt,
         "\x1a"
         "1;PASS;"},
        {"", std::nullopt, "0123456789ABCDEF\r\n"},
    };
    const std::vector<std::string> fixed = {
        "0123456789abcdef", "0123456789ABCDE", "", "", "", "", ""};
    std::string oldFile, expected;
    std::size_t nextFixed = 0;
    for (const Piece& p : pieces) {
        const std::string oldValue = p.plain ? oldCipher.Encrypt(*p.plain) : fixed[nextFixed];
        const std::string newValue = p.plain ? newCipher.Encrypt(*p.plain) : fixed[nextFixed];
        if (!p.plain) ++nextFixed;
        oldFile += p.before + oldValue + p.after;
        expected += p.before + newValue + p.after;
    }
    // The one-';' record: a value in whole blocks after the only ';'.
    const std::string one = oldCipher.Encrypt("eins");
    oldFile.replace(oldFile.find("8;ONE") + 5, 0, ";" + one);
    // No lookup of a run takes it: it stays as it was.
    expected.replace(expected.find("8;ONE") + 5, 0, ";" + one);

    const ProcessResult r = Run({"--rekey", newKeyFile}, oldFile);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "4 Werte umgeschlüsselt\n");
    for (const std::string plain : {"orders-db", "zx_user", "geheim", "eins"}) {
        EXPECT_EQ(r.err.find(plain), std::string::npos) << plain;
    }

    // The lookup reads from the new file what it read from the old.
    const auto oldText = platform::ReadTextFile(dir_.Write("old.ini", oldFile));
    const auto newText = platform::ReadTextFile(dir_.Write("new.ini", r.out));
    ASSERT_TRUE(oldText && newText);
    const auto before = sysfile::LookUpConnectionValues(*oldText, oldCipher);
    const auto after = sysfile::LookUpConnectionValues(*newText, newCipher);
    EXPECT_EQ(after.database.View(), "orders-db");
    EXPECT_EQ(after.login.View(), before.login.View());
    EXPECT_EQ(after.password.View(), before.password.View());
    EXPECT_EQ(after.dbSys.View(), longValue);

    ProcessOptions back;
    back.env["ZANDOREX_KEY_FILE"] = newKeyFile;
    back.input = r.out;
    const ProcessResult again = RunProcess(SealPath(), {"--rekey", keyFile_}, back);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, oldFile);
}

TEST_F(Seal, RekeyRefusesWhatTheKeyRulesRefuse) {
    const std::string file = "K;x;1\n1;PASS;" + sysfile::Cipher(kKey).Encrypt("geheim") + "\n";
    for (const std::string& newKey :
         {dir_.Write("open-new-key", "NeuerSchlüssel\n", 0644), dir_.path() + "/missing-key"}) {
        const ProcessResult r = Run({"--rekey", newKey}, file);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Schlüsseldatei '" + newKey + "' ")) << r.err;
        EXPECT_EQ(r.err.find("NeuerSchlüssel"), std::string::npos);
    }
    // The current key is checked as for sealing.
    const std::string newKey = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    keyFile_ = dir_.Write("open-key", "x\n", 0644);
    EXPECT_EQ(Run({"--rekey", newKey}, file).exitCode, 4);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--rekey"}, {"--rekey", newKey, "x", "y"}, {"--neu", newKey}}) {
        const ProcessResult r = Run(args, file);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
}

// The file an operator rotates: the four records, sealed with kKey.
std::string FourRecords(const sysfile::Cipher& cipher) {
    return "K;x;1\n1;DATABASE;" + cipher.Encrypt("zx_orders") + "\nK;x;2\n2;LOGIN;" +
           cipher.Encrypt("zx_user") + "\nK;x;3\n3;PASS;" + cipher.Encrypt("geheim-0815") +
           "\nK;x;4\n4;DB_SYSTEM;" + cipher.Encrypt("POSTGRES") + "\n";
}

TEST(Rekey, AWrongCurrentKeyIsNamedNearlyAlways) {
    const std::string file = FourRecords(sysfile::Cipher(kKey));
    const sysfile::Cipher to("neu");
    EXPECT_TRUE(sysfile::Rekey(file, sysfile::Cipher(kKey), to).unfitLines.empty());
    std::mt19937 random(20);
    std::uniform_int_distribution<int> length(1, 24), byte(0x21, 0x7E);
    int accepted = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string wrong(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : wrong) c = static_cast<char>(byte(random));
        if (wrong == kKey) continue;
        if (sysfile::Rekey(file, sysfile::Cipher(wrong), to).unfitLines.empty()) ++accepted;
    }
    EXPECT_EQ(accepted, 0);
}

// A value that the current key decrypts to a text outside printable ASCII
// (as a wrong key mostly does) in a catch-all record: the record answers
// DATABASE, whose rule refuses it, whatever its own key says. Only a record
// that the lookups of a name cannot take is judged by the rule of the rest.
TEST(Rekey, JudgesACatchAllRecordByEveryLookupItAnswers) {
    const sysfile::Cipher current(kKey), to("neu");
    const std::string garbage = current.Encrypt("\xC3\xA9t\xC3\xA9 \xB5");
    const struct {
        std::string file;
        bool fits;
    } cases[] = {
        {"\n1;ANY;" + garbage + "\n", false},         // blank line A
        {"K;S;1\n0;ANY;" + garbage + "\n", false},    // number 0
        {"K;S;1\n0;LOGIN;" + garbage + "\n", false},  // named, number 0
        {"K;S\n5;LOGIN;" + garbage + "\n", false},    // no section
        {"K;x;1\n1;DATABASE;" + current.Encrypt("db") + "\nK;S\n5;LOGIN;" + garbage + "\n",
         false},                                     // still DB_SYSTEM
        {"K;S;1\n0;PASS;" + garbage + "\n", true},   // answers PASS only
        {"K;x;1\n1;LOGIN;" + garbage + "\n", true},  // LOGIN only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const sysfile::Rekeyed r = sysfile::Rekey(c.file, current, to);
        EXPECT_EQ(r.unfitLines.empty(), c.fits);
    }
}

// A wrong key is named at the records' lines A, as the run and the check
// name them: a catch-all record once, however many lookups it answers.
TEST(Rekey, AWrongKeyIsNamedAtTheRecordsLines) {
    const sysfile::Cipher current(kKey), to("neu");
    const std::string garbage = current.Encrypt("\xC3\xA9t\xC3\xA9 \xB5");
    const std::string fine = current.Encrypt("orders");
    const struct {
        std::string file;
        std::vector<std::size_t> lines;
    } cases[] = {
        {"K;x;1\n1;DATABASE;" + garbage + "\nK;x;2\n2;LOGIN;" + fine + "\nK;x;4\n4;DB_SYSTEM;" +
             garbage + "\n",
         {1, 5}},
        // A catch-all answering three lookups, two of which refuse it: one line.
        {"K;x;2\n2;LOGIN;" + fine + "\n\n0;ANY;" + garbage + "\n", {3}},
        {"K;x;1\r\n1;DATABASE;" + fine + "\r\nK;x;9\r\n9;DB_SYSTEM;" + garbage + "\r\n", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(sysfile::Rekey(c.file, current, to).unfitLines, c.lines);
    }
}

TEST(Rekey, ResealsTheWholeBlocksOfAValueAndKeepsItsTail) {
    const sysfile::Cipher from(kKey), to("neu");
    const std::string sealed = from.Encrypt("geheim");
    const std::string file = "K;x;1\n1;PASS;" + sealed + " \t\n";
    const sysfile::Rekeyed r = sysfile::Rekey(file, from, to);
    EXPECT_EQ(r.bytes, "K;x;1\n1;PASS;" + to.Encrypt("geheim") + " \t\n");
    EXPECT_EQ(r.resealed, 1u);
    EXPECT_TRUE(r.untouchedLines.empty());
    const auto after = sysfile::LookUpConnectionValues(r.bytes, to);
    EXPECT_EQ(after.password.View(), "geheim");
}

// The lookup decrypts every whole block, hex or not: a value whose later
// block is not hex (no seal wrote it) cannot be re-sealed in part, so it
// stays as it is and its line is named.
TEST(Rekey, AValueWithABlockThatIsNotHexStaysAndIsNamed) {
    const sysfile::Cipher from(kKey), to("neu");
    const std::string value = from.Encrypt("zx") + "BC947FB" + std::string(4, '\0') + "79AEF1943";
    const std::string file = "K;x;1\n1;DATABASE;" + value + "\n";
    const sysfile::Rekeyed r = sysfile::Rekey(file, from, to);
    EXPECT_EQ(r.bytes, file);
    EXPECT_EQ(r.resealed, 0u);
    EXPECT_EQ(r.untouchedLines, std::vector<std::size_t>{2});
}

TEST_F(Seal, RekeyWithTheWrongCurrentKeyWritesNothing) {
    const std::string file = FourRecords(sysfile::Cipher("ein anderer Schlüssel"));
    const std::string newKey = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    const ProcessResult r = Run({"--rekey", newKey}, file);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        r.err.starts_with("Schlüssel '" + keyFile_ + "' passt nicht zur Systemdatei (Zeilen 1"))
        << r.err;
}

// Another program's record with a hex value that the current key decrypts
// to control characters, and records that a catch-all before them shadows:
// no lookup takes them, so they stay byte for byte and do not make the key
// "not fit"; the catch-all, which answers three lookups, is re-sealed once.
TEST(Rekey, TouchesOnlyTheRecordsTheLookupsTake) {
    const sysfile::Cipher from(kKey), to("neu");
    const std::string foreign = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_TRUE(std::ranges::any_of(from.Decrypt(foreign).View(), sysfile::IsControlCharacter));
    const std::string shadowed = "K;x;2\r\n2;LOGIN;" + from.Encrypt("nie gelesen") + "\r\n";
    const std::string licence = "K;x;7\n7;LICENSE;" + foreign + "\n";
    const std::string pass = "K;x;3\n3;PASS;" + from.Encrypt("geheim") + "\n";
    const std::string file = "K;x;1\n1;DATABASE;" + from.Encrypt("orders-db") + "\n" + licence +
                             ";catch-all\r\n0;LOGIN;" + from.Encrypt("zx_user") + "\r\n" +
                             shadowed + pass;
    const sysfile::Rekeyed r = sysfile::Rekey(file, from, to);
    EXPECT_TRUE(r.unfitLines.empty());
    EXPECT_EQ(r.records, 5u);
    EXPECT_EQ(r.resealed, 2u);
    EXPECT_EQ(r.bytes, "K;x;1\n1;DATABASE;" + to.Encrypt("orders-db") + "\n" + licence +
                           ";catch-all\r\n0;LOGIN;" + to.Encrypt("zx_user") + "\r\n" + shadowed +
                           pass);
    const auto after = sysfile::LookUpConnectionValues(r.bytes, to);
    EXPECT_EQ(after.database.View(), "orders-db");
    EXPECT_EQ(after.dbSys.View(), "zx_user");
    EXPECT_EQ(after.password.View(), "zx_user");

    // A value a lookup takes that is no whole hex block is named, not re-sealed.
    const std::string lower = file + "K;x;4\n4;DB_SYSTEM;0123456789abcdef\n";
    EXPECT_EQ(sysfile::Rekey(lower, from, to).untouchedLines, std::vector<std::size_t>{});
    const std::string first = "K;x;4\n4;DB_SYSTEM;0123456789abcdef\n" + file;
    EXPECT_EQ(sysfile::Rekey(first, from, to).untouchedLines, std::vector<std::size_t>{2});
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
    return names;
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The form the guides teach: the file is the old one or the new one, with
// its owner, group and mode, and nothing else is left in the folder.
TEST_F(Seal, RekeyInPlaceKeepsOwnerGroupAndMode) {
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    const std::string path = dir_.Write("sys.ini", FourRecords(sysfile::Cipher(kKey)), 0640);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const std::set<std::string> before = Names(dir_.path());

    const ProcessResult r = Run({"--rekey", newKeyFile, path}, std::nullopt);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "4 Werte umgeschlüsselt\n");
    EXPECT_EQ(Slurp(path), FourRecords(sysfile::Cipher("NeuerSchlüssel")));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(Names(dir_.path()), before);

    // Through a symlink the target is re-keyed and the link stays.
    const std::string link = dir_.path() + "/link.ini";
    ASSERT_EQ(symlink("sys.ini", link.c_str()), 0);
    keyFile_ = newKeyFile;
    ASSERT_EQ(Run({"--rekey", dir_.Write("third", "dritter\n", 0600), link}, std::nullopt).exitCode,
              0);
    struct stat lst {};
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(Slurp(path), FourRecords(sysfile::Cipher("dritter")));
}

std::string Command(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

// Every right a file can carry: ACL entries for a named user and group, a
// mask below the group's bits, an owning group with none, an extended
// security attribute; and a file without ACL in a folder whose default ACL
// would give the new file one.
TEST_F(Seal, RekeyInPlaceKeepsEveryRight) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for named ACL entries and security.*";
    if (Command("command -v setfacl").empty()) GTEST_SKIP() << "setfacl (acl) missing";
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchluessel\n", 0600);
    const struct {
        const char* acl;        // setfacl -m on the file; empty: none
        const char* folderAcl;  // setfacl -d -m on the folder; empty: none
    } cases[] = {
        {"g::---,g:nogroup:r,m::r", ""},
        {"u:nobody:r", ""},
        {"u:nobody:rw,g:nogroup:r,m::r", ""},
        {"", "u:nobody:rw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.acl) + " / " + c.folderAcl);
        const TempDir folder;
        if (*c.folderAcl != '\0') {
            ASSERT_EQ(Command("setfacl -d -m " + std::string(c.folderAcl) + " " + folder.path() +
                              " && echo ok"),
                      "ok\n");
        }
        const std::string path = folder.Write("sys.ini", FourRecords(sysfile::Cipher(kKey)), 0640);
        ASSERT_EQ(chown(path.c_str(), 65534, 0), 0);
        if (*c.acl != '\0') {
            ASSERT_EQ(Command("setfacl -m " + std::string(c.acl) + " " + path + " && echo ok"),
                      "ok\n");
        }
        const std::string label = "zandorex test label";
        const bool hasLabel =
            setxattr(path.c_str(), "security.zandorex", label.data(), label.size(), 0) == 0;
        const std::string getfacl = "getfacl -cp " + path + " 2>&1";
        const std::string aclBefore = Command(getfacl);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::set<std::string> names = Names(folder.path());

        keyFile_ = dir_.Write("key", std::string(kKey) + "\n", 0600);
        const ProcessResult r = Run({"--rekey", newKeyFile, path}, std::nullopt);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(path), FourRecords(sysfile::Cipher("NeuerSchluessel")));
        EXPECT_EQ(Command(getfacl), aclBefore);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (hasLabel) {
            char got[64] = {};
            EXPECT_EQ(getxattr(path.c_str(), "security.zandorex", got, sizeof got),
                      static_cast<ssize_t>(label.size()));
            EXPECT_EQ(std::string(got), label);
        }
        EXPECT_EQ(Names(folder.path()), names);
    }
}

// The other name would keep the old key's values and fail after the swap.
TEST_F(Seal, RekeyInPlaceRefusesAFileWithAnotherName) {
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchluessel\n", 0600);
    const std::string file = FourRecords(sysfile::Cipher(kKey));
    const std::string path = dir_.Write("sys.ini", file, 0640);
    ASSERT_EQ(link(path.c_str(), (dir_.path() + "/other.ini").c_str()), 0);
    const std::set<std::string> before = Names(dir_.path());
    const ProcessResult r = Run({"--rekey", newKeyFile, path}, std::nullopt);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Systemdatei '" + path +
                         "' hat 2 Namen (harte Links): unverändert; die anderen Namen behielten "
                         "die Werte des alten Schlüssels; die Datei mit einem Namen "
                         "umschlüsseln\n");
    EXPECT_EQ(Slurp(path), file);
    EXPECT_EQ(Names(dir_.path()), before);
}

// A stop or kill -9 at any moment of a large re-key: the file is the old
// one or the new one, nothing else is in its folder, and a stop that came
// in time says so with its status.
TEST_F(Seal, RekeyInPlaceStoppedAtAnyMomentLeavesOneWholeFile) {
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchluessel\n", 0600);
    const std::string other = "K;x;9\n9;ANDERES;" + std::string(80 << 20, 'A') + "\n";
    const std::string oldFile = FourRecords(sysfile::Cipher(kKey)) + other;
    const std::string newFile = FourRecords(sysfile::Cipher("NeuerSchluessel")) + other;
    const struct {
        int signal;
        int status;
    } stops[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}, {SIGKILL, 128 + SIGKILL}};
    int stoppedInTime = 0;
    for (const auto& stop : stops) {
        for (const int afterMs : {10, 120, 1500}) {
            SCOPED_TRACE(std::to_string(stop.signal) + " after " + std::to_string(afterMs));
            const TempDir folder;
            const std::string path = folder.Write("sys.ini", oldFile, 0640);
            const std::set<std::string> names = Names(folder.path());
            const std::string errPath = dir_.path() + "/err";
            ProcessOptions options;
            options.env["ZANDOREX_KEY_FILE"] = keyFile_;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(err, STDERR_FILENO);
                ExecChild(SealPath(), {"--rekey", newKeyFile, path}, options);
            }
            usleep(static_cast<useconds_t>(afterMs) * 1000);
            kill(child, stop.signal);
            int wstatus = 0;
            ASSERT_EQ(waitpid(child, &wstatus, 0), child);
            const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            const std::string now = Slurp(path);
            if (status == 0) {
                EXPECT_TRUE(now == newFile) << "not the new file";
            } else {
                EXPECT_EQ(status, stop.status);
                EXPECT_TRUE(now == oldFile) << "not the old file";
                // None when the signal came before the program blocked it.
                const std::string err = Slurp(errPath);
                if (!err.empty() && stop.signal != SIGKILL) {
                    EXPECT_TRUE(err.starts_with("Umschlüsseln angehalten durch SIG") &&
                                err.ends_with(": Systemdatei '" + path +
                                              "' unverändert, und neben ihr blieb nichts\n"))
                        << err;
                }
                ++stoppedInTime;
            }
            EXPECT_EQ(Names(folder.path()), names);
        }
    }
    EXPECT_GE(stoppedInTime, 4);
}

// A wrong current key, a file without records, a full disk: the file stays
// byte for byte, and nothing is left beside it.
TEST_F(Seal, RekeyInPlaceThatFailsLeavesTheFile) {
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    const std::string wrong = FourRecords(sysfile::Cipher("ein anderer Schlüssel"));
    const struct {
        const char* what;
        std::string bytes;
        int exitCode;
        std::string err;
    } cases[] = {
        {"wrong key", wrong, 4, "Schlüssel '" + keyFile_ + "' passt nicht zur Systemdatei"},
        {"empty", "", 2, "Systemdatei '" + dir_.path() + "/sys.ini' enthält keinen Satz"},
        {"one line", "K;x;1\n", 2, "Systemdatei '" + dir_.path() + "/sys.ini' enthält keinen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.Write("sys.ini", c.bytes, 0640);
        const std::set<std::string> before = Names(dir_.path());
        const ProcessResult r = Run({"--rekey", newKeyFile, path}, std::nullopt);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(Slurp(path), c.bytes);
        EXPECT_EQ(Names(dir_.path()), before);
    }
    const ProcessResult missing = Run({"--rekey", newKeyFile, dir_.path() + "/none.ini"}, "");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.starts_with("Systemdatei '" + dir_.path() + "/none.ini' kann nicht"))
        << missing.err;
}

TEST_F(Seal, RekeyInPlaceOnAFullDiskLeavesTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small filesystem";
    const std::string mnt = dir_.path() + "/small";
    ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
    if (mount("zandorex-test", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    // Room for the file but not for a second copy of it beside it.
    const std::string file = FourRecords(sysfile::Cipher(kKey)) + "K;x;9\n9;ANDERES;" +
                             std::string(40 * 1024, 'A') + "\n";
    const std::string path = mnt + "/sys.ini";
    {
        std::ofstream f(path, std::ios::binary);
        f << file;
        ASSERT_TRUE(f.good());
    }
    // With its rights: they stay too.
    const std::string getfacl = "getfacl -cp " + path + " 2>&1";
    if (!Command("command -v setfacl").empty()) {
        ASSERT_EQ(Command("setfacl -m u:nobody:r,g:nogroup:r " + path + " && echo ok"), "ok\n");
    }
    const std::string acl = Command(getfacl);
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    const std::set<std::string> before = Names(mnt);
    const ProcessResult r = Run({"--rekey", newKeyFile, path}, std::nullopt);
    EXPECT_EQ(Command(getfacl), acl);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Systemdatei '" + path +
                         "' nicht ersetzt: No space left on device; sie ist unverändert, und neben "
                         "ihr blieb nichts\n");
    EXPECT_EQ(Slurp(path), file);
    EXPECT_EQ(Names(mnt), before);
}

// The standard-input form refuses what a shell makes of "< f > f" and an
// input without records: a "done" would let a recipe replace the last copy.
TEST_F(Seal, RekeyFromStandardInputRefusesNoRecordAndTheSameFile) {
    const std::string newKeyFile = dir_.Write("new-key", "NeuerSchlüssel\n", 0600);
    for (const std::optional<std::string>& input :
         {std::optional<std::string>(""), std::optional<std::string>("K;x;1\n"),
          std::optional<std::string>()}) {
        const ProcessResult r = Run({"--rekey", newKeyFile}, input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(
            r.err.starts_with("Die Standardeingabe enthält keinen Satz: nichts "
                              "geschrieben"))
            << r.err;
    }
    const std::string path = dir_.Write("sys.ini", FourRecords(sysfile::Cipher(kKey)), 0640);
    ProcessOptions options;
    options.env["ZANDOREX_KEY_FILE"] = keyFile_;
    for (const std::string redirect : {">", ">>"}) {
        const std::string script = "exec \"$0\" --rekey \"$1\" < \"$2\" " + redirect + " \"$2\"";
        const ProcessResult r =
            RunProcess("/bin/sh", {"-c", script, SealPath(), newKeyFile, path}, options);
        EXPECT_EQ(r.exitCode, 2) << redirect;
        EXPECT_TRUE(r.err.starts_with("Standardausgabe und Standardeingabe sind dieselbe Datei"))
            << r.err;
    }
    // Appended to, not emptied: nothing was written to it.
    EXPECT_EQ(Slurp(path), "");
}

}  // namespace
