// zandorex-seal as administrators run it: value on standard input, key from
// the key setting, value text on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sysfile/cipher.h"
#include "sysfile/rekey.h"
#include "sysfile/sysfile.h"
#include "tests/support/process.h"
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
    EXPECT_TRUE(r.err.starts_with("Schluesseldatei '" + keyFile_ + "' fehlt: ")) << r.err;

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
// Ctrl-Z. Only the hex values change, to what sealing them under the new
// key gives; rekeying back gives the file byte for byte.
TEST_F(Seal, RekeyResealsEveryValueAndKeepsEveryOtherByte) {
    constexpr std::string_view kNewKey = "neuer Schluessel 2";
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
    const std::string one = oldCipher.Encrypt("eins"), oneNew = newCipher.Encrypt("eins");
    oldFile.replace(oldFile.find("8;ONE") + 5, 0, ";" + one);
    expected.replace(expected.find("8;ONE") + 5, 0, ";" + oneNew);

    const ProcessResult r = Run({"--rekey", newKeyFile}, oldFile);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err,
              "5 Werte umgeschluesselt\n"
              "3 Werte unveraendert (keine ganzen Hex-Bloecke), Zeilen 10, 12, 18\n");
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
         {dir_.Write("open-new-key", "NeuerSchluessel\n", 0644), dir_.path() + "/missing-key"}) {
        const ProcessResult r = Run({"--rekey", newKey}, file);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Schluesseldatei '" + newKey + "' ")) << r.err;
        EXPECT_EQ(r.err.find("NeuerSchluessel"), std::string::npos);
    }
    // The current key is checked as for sealing.
    const std::string newKey = dir_.Write("new-key", "NeuerSchluessel\n", 0600);
    keyFile_ = dir_.Write("open-key", "x\n", 0644);
    EXPECT_EQ(Run({"--rekey", newKey}, file).exitCode, 4);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--rekey"}, {"--rekey", newKey, "x"}, {"--neu", newKey}}) {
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
    const std::string file = FourRecords(sysfile::Cipher("ein anderer Schluessel"));
    const std::string newKey = dir_.Write("new-key", "NeuerSchluessel\n", 0600);
    const ProcessResult r = Run({"--rekey", newKey}, file);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        r.err.starts_with("Schluessel '" + keyFile_ + "' passt nicht zur Systemdatei (Zeilen 2"))
        << r.err;
}

}  // namespace
