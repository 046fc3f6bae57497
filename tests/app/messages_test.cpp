/*
 * Pins the exact wording of what a user gets to read: refusals of the key file on POSIX and
 * Windows, ODBC diagnostics, and lines with the password masked. The key tests fill a plain
 * struct, hand it to a message function and compare the whole string, so even a changed comma
 * fails. Two settings belong to the process and outlast a test: the chosen language and the
 * password to mask. German is set while this namespace's constants are initialized, before main
 * runs the tests, and a test that changes either setting puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/finding_lines.h"
#include "app/help.h"
#include "app/key_advice.h"
#include "app/language.h"
#include "app/mask.h"
#include "app/outcome_lines.h"
#include "app/seal_lines.h"
#include "app/trace.h"

namespace {

// The texts below are the German ones; the English ones have their own test.
[[maybe_unused]] const bool kGermanLines = (app::ChooseLanguage(app::Language::kGerman), true);

// Fills in what every refusal needs. The other fields keep their defaults, so a test must add
// those the message for its problem quotes, such as systemError, mode or owner.
sysfile::KeyFile Problem(const std::string& path, sysfile::KeyProblem problem) {
    sysfile::KeyFile file;
    file.path = path;
    file.problem = problem;
    return file;
}

// Where the terminal cannot show umlauts, German reads them as "ue", "ss";
// English and every other byte stay as they are.
TEST(Language, GermanWithoutUmlautsWhereTheyCannotBeShown) {
    // A capital umlaut turns into a capital and a small letter: "Öl" becomes "Oel", not "OEl".
    EXPECT_EQ(app::WithoutUmlauts("Schlüsseldatei für größere Sätze: Öl, Äpfel, Übel"),
              "Schluesseldatei fuer groessere Saetze: Oel, Aepfel, Uebel");
    // é starts with the same byte 0xC3 as the umlauts, so the second byte has to decide. A 0xC3 at
    // the very end has no second byte and must come through unchanged, without a read past the
    // end.
    EXPECT_EQ(app::WithoutUmlauts("\xC3\xA9t\xC3"), "\xC3\xA9t\xC3");  // é, a lone lead byte
    // false stands for a terminal without umlauts. The first message has none and reads the same
    // either way; the second shows "enthält" turned into "enthaelt".
    app::ChooseLanguage(app::Language::kGerman, false);
    EXPECT_EQ(app::UnwritableOutputMessage(), "Die Ausgabe kann nicht geschrieben werden");
    EXPECT_EQ(app::ValueHoldsNulMessage(),
              "Der Wert enthaelt ein Null-Byte und kann nicht gespeichert werden");
    app::ChooseLanguage(app::Language::kEnglish, false);
    EXPECT_EQ(app::ValueHoldsNulMessage(), "The value holds a NUL byte and cannot be stored");
    // Back to German with umlauts, which the tests after this one expect. The checks above are
    // EXPECT, not ASSERT, so a failed one still gets here.
    app::ChooseLanguage(app::Language::kGerman);
    EXPECT_EQ(app::ValueHoldsNulMessage(),
              "Der Wert enthält ein Null-Byte und kann nicht gespeichert werden");
}

// Which rule failed and why, with advice that fits the caller's own 0600
// file and the shared root:group 0640 one alike.
TEST(KeyMessage, NamesTheFileTheRuleAndTheReason) {
    const std::string path = "/etc/zandorex/key";
    const std::string start = "Schlüsseldatei '/etc/zandorex/key' ";
    // Shared by the two refusals that depend on who is calling: the unreadable file and the wrong
    // owner.
    const std::string layouts =
        "sie muss dem aufrufenden Konto gehören (Rechte 0600) oder root und der Gruppe der "
        "Aufrufer (root:Gruppe, Rechte 0640)";

    // The reason after the colon is the system's text for systemError, which stays English inside
    // the German sentence.
    sysfile::KeyFile missing = Problem(path, sysfile::KeyProblem::kMissing);
    missing.systemError = ENOENT;
    EXPECT_EQ(app::KeyMessage(missing),
              start +
                  "fehlt: No such file or directory; die Datei anlegen oder "
                  "ZANDOREX_KEY_FILE auf sie setzen");

    sysfile::KeyFile denied = Problem(path, sysfile::KeyProblem::kUnreadable);
    denied.systemError = EACCES;
    denied.user = 1000;
    EXPECT_EQ(app::KeyMessage(denied), start +
                                           "ist für diesen Benutzer (uid 1000) nicht lesbar: "
                                           "Permission denied; " +
                                           layouts);

    // The message names the kind of file found, so kind has to be set along with the problem.
    sysfile::KeyFile fifo = Problem(path, sysfile::KeyProblem::kNotRegular);
    fifo.kind = platform::FileKind::kFifo;
    EXPECT_EQ(app::KeyMessage(fifo), start +
                                         "ist keine gewöhnliche Datei, sondern eine FIFO "
                                         "(benannte Pipe): der Schlüssel muss in einer "
                                         "gewöhnlichen Datei stehen");

    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kTooLarge)),
              start + "ist zu groß (mehr als 65536 Bytes)");

    const std::string chmodAdvice =
        "; anderen jedes Recht nehmen (chmod o-rwx): 0600 für ein Konto, 0640 für root:Gruppe";
    // The last octal digit picks the words: 4 is read, 2 write, 1 execute, so 7 in 0647 names all
    // three. The mode is printed with four digits: 0644 keeps its leading zero, and 04601 shows
    // its setuid bit as 4601 while the words still follow the final 1.
    const struct {
        std::uint32_t mode;
        const char* says;
    } open[] = {{0644, "Rechte 0644: andere dürfen lesen"},
                {0602, "Rechte 0602: andere dürfen schreiben"},
                {0647, "Rechte 0647: andere dürfen lesen, schreiben und ausführen"},
                {0605, "Rechte 0605: andere dürfen lesen und ausführen"},
                {04601, "Rechte 4601: andere dürfen ausführen"}};
    for (const auto& o : open) {
        sysfile::KeyFile file = Problem(path, sysfile::KeyProblem::kOpenToOthers);
        file.mode = o.mode;
        EXPECT_EQ(app::KeyMessage(file), start + "ist zu offen: " + o.says + chmodAdvice);
    }

    // The message quotes both uids: 1001 owns the file, 1000 is calling, and root would have been
    // the other accepted owner.
    sysfile::KeyFile owner = Problem(path, sysfile::KeyProblem::kWrongOwner);
    owner.owner = 1001;
    owner.user = 1000;
    EXPECT_EQ(app::KeyMessage(owner),
              start + "gehört uid 1001, weder diesem Benutzer (uid 1000) noch root: " + layouts);

    // No problem gives an empty string, not a sentence that begins with the path.
    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kNone)), "");
}

TEST(KeyMessage, StaysOneLine) {
    // A file name may hold control bytes, and a line feed would split the message in two. The line
    // feed, the DEL byte 0x7f and the tab each become one question mark.
    sysfile::KeyFile file = Problem("/tmp/bad\nname\x7f\t", sysfile::KeyProblem::kTooLarge);
    EXPECT_EQ(
        app::KeyMessage(file),
        "Schlüsseldatei '/tmp/bad?name?\?' ist zu groß (mehr als 65536 Bytes)");  // no trigraph
}

// The refusals of this pass, each with its way out: the chmod, how to make
// a key, the setting without quotes.
TEST(KeyMessage, GroupWritesEmptyAndQuoted) {
    // 0660 gives others nothing, so the refusal rests on the group's 6, read plus write. The chmod
    // in the advice carries the quoted path and can be pasted as it is.
    sysfile::KeyFile group = Problem("/etc/zandorex/key", sysfile::KeyProblem::kGroupWrites);
    group.mode = 0660;
    EXPECT_EQ(app::KeyMessage(group),
              "Schlüsseldatei '/etc/zandorex/key' ist zu offen: Rechte 0660: die Gruppe darf sie "
              "schreiben und so einen eigenen Schlüssel unterschieben; beheben mit: chmod "
              "g-w,o-rwx '/etc/zandorex/key' (0640 für root:Gruppe, 0600 für ein Konto)");
    // In the suggested command umask 077 makes the new file 0600 from the start, and the
    // parentheses keep that umask out of the caller's shell.
    EXPECT_EQ(app::KeyMessage(Problem("/etc/zandorex/key", sysfile::KeyProblem::kEmpty)),
              "Schlüsseldatei '/etc/zandorex/key' ist leer (nach dem Zeilenumbruch am Ende): "
              "jeder kennt diesen Schlüssel; einen erzeugen, etwa mit: (umask 077 && head -c 32 "
              "/dev/urandom | base64 > '/etc/zandorex/key')");
    // The quotes are the first and last characters of the path itself. The message shows the
    // setting as it stands, then the same setting without them.
    const std::string quoted = app::KeyMessage(Problem("\"/k y\"", sysfile::KeyProblem::kQuoted));
    EXPECT_EQ(quoted,
              "Einstellung ZANDOREX_KEY_FILE=\"/k y\": die Anführungszeichen gehören zur "
              "Einstellung (cmd behält sie); ohne sie setzen: ZANDOREX_KEY_FILE=/k y");
    // Wrapping this path in quotes once more would print them doubled.
    EXPECT_EQ(quoted.find("\"\""), std::string::npos);
}

// The password where it stands as a value in a driver's words; within a
// longer word it stays, or the mask would spell out the password.
TEST(MaskPassword, OnlyWhereItStandsAsAValue) {
    // Quotes, "=" and ";" bound a value, while letters and "_" continue a word, so geheim_1 stays.
    // A one-letter password is masked in 'a' but not inside "data". The password with a tab must
    // also be found as "ge?heim", the form it takes once control bytes are replaced. An empty
    // password masks nothing. The mask has eight stars whatever the length, so it does not tell
    // how long the password is.
    const struct {
        const char* password;
        const char* line;
        const char* masked;
    } cases[] = {
        {"geheim", "user \"geheim\" failed: geheimgeheim, geheim_1",
         "user \"********\" failed: geheimgeheim, geheim_1"},
        {"geheim", "DSN=orders;UID=zx;PWD=geheim;", "DSN=orders;UID=zx;PWD=********;"},
        {"status", "no such column: statuss", "no such column: statuss"},
        {"a", "data 'a'", "data '********'"},
        {"a", "a", "********"},
        {"ge\theim", "user 'ge?heim'", "user '********'"},
        {"", "Zeile 1: ''", "Zeile 1: ''"},
    };
    for (const auto& c : cases) {
        // Sets the password for the whole process, so it has to come before the MaskPassword call
        // that relies on it.
        app::MaskPasswordFromNowOn(c.password);
        EXPECT_EQ(app::MaskPassword(c.line), c.masked) << c.password;
    }
    // Leaves no password behind for later tests, whichever case stands last in the table.
    app::MaskPasswordFromNowOn("");
}

// The password as the mask wherever a lookup answers with it, as a
// catch-all record does; the mask of the lines is no second guard here, as
// a short password is masked there only as a whole field.
TEST(ShownValue, ThePasswordWhicheverRecordAnswersWithIt) {
    using sysfile::RecordId;
    const std::string mask(app::kMask);
    const struct {
        const char* database;
        const char* login;
        const char* password;
        RecordId shown;
        std::string value;
    } cases[] = {
        {"DSN", "user", "pw", RecordId::kDatabase, "DSN"},
        {"DSN", "user", "pw", RecordId::kLogin, "user"},
        {"DSN", "user", "pw", RecordId::kPass, mask},
        {"pw", "user", "pw", RecordId::kDatabase, mask},
        {"DSN", "pw", "pw", RecordId::kLogin, mask},
        {"DSN", "user", "pw", RecordId::kDbSystem, mask},
        {"DSN", "", "", RecordId::kLogin, ""},
        {"DSN", "", "", RecordId::kPass, mask},
    };
    // A value is compared with the password, whatever its record: a database or login of "pw" is
    // masked too. Two empty strings do not count as a match, so an empty login stays empty, yet
    // the password's own record shows the mask even when there is no password.
    for (const auto& c : cases) {
        sysfile::ConnectionValues values;
        values.database = platform::SecretString(c.database);
        values.login = platform::SecretString(c.login);
        values.password = platform::SecretString(c.password);
        // The password stands here just for the row that asks for this record; the other rows get
        // an ordinary value.
        values.dbSys =
            platform::SecretString(c.shown == RecordId::kDbSystem ? c.password : "SQLITE");
        EXPECT_EQ(app::ShownValue(values, c.shown), c.value)
            << c.database << " " << c.login << " " << c.password;
    }
}

// The Windows refusals: what the DACL allows, and one icacls command for cmd
// that leaves the caller reading, SYSTEM and Administrators (by SID, since
// their names are translated) in full, and the offender as it may stay.
TEST(KeyAclMessage, SaysWhatIsWrongAndTheIcaclsCommand) {
    using platform::KeyAclProblem;
    const std::string path = "C:\\Program Files\\Zandorex\\ZANDOREX.KEY";
    const std::string start = "Schlüsseldatei '" + path + "'";
    // /inheritance:r drops the inherited entries and /grant:r replaces the explicit ones of the
    // accounts named. The star marks a SID, and the quotes are needed for the space in the path.
    const std::string restrict = "; beheben mit: icacls \"" + path +
                                 "\" /inheritance:r /grant:r \"%USERNAME%:R\" *S-1-5-18:F "
                                 "*S-1-5-32-544:F";
    // The ending depends on the problem. A broad group is removed by its SID; an unreadable SID
    // cannot be named, so nothing is added. An account that may change the file continues the
    // /grant:r list with :R and so drops from modify to read. A foreign owner needs /setowner
    // instead of new entries.
    const struct {
        KeyAclProblem problem;
        const char* sid;
        std::uint32_t mask;
        std::string message;
    } cases[] = {
        {KeyAclProblem::kNullDacl, "", 0,
         start + " ist zu offen: keine Zugriffsliste (NULL-DACL), jedes Konto darf alles" +
             restrict},
        {KeyAclProblem::kBroadGroup, "S-1-1-0", 0x120089,
         start + " ist zu offen: die Gruppe Everyone (S-1-1-0) hat Rechte (R)" + restrict +
             " /remove *S-1-1-0"},
        {KeyAclProblem::kBroadGroup, "S-1-5-21-1-2-3-513", 0x1,
         start + " ist zu offen: die Gruppe Domain Users (S-1-5-21-1-2-3-513) hat Rechte " +
             "(RD)" + restrict + " /remove *S-1-5-21-1-2-3-513"},
        {KeyAclProblem::kBroadGroup, "S-1-5-80-0", 0x120089,
         start + " ist zu offen: S-1-5-80-0 ist kein einzelnes bekanntes Konto und hat Rechte " +
             "(R)" + restrict + " /remove *S-1-5-80-0"},
        {KeyAclProblem::kUnreadableSid, "", 0x120089,
         start + " ist zu offen: ein Eintrag, dessen SID nicht lesbar ist, hat Rechte (R)" +
             restrict},
        {KeyAclProblem::kChangeableByOther, "S-1-5-21-1-2-3-1105", 0x1301bf,
         start + " ist zu offen: das Konto S-1-5-21-1-2-3-1105 darf sie ändern (Rechte " + "(M))" +
             restrict + " *S-1-5-21-1-2-3-1105:R"},
        {KeyAclProblem::kForeignOwner, "S-1-5-21-1-2-3-1105", 0,
         start +
             " gehört S-1-5-21-1-2-3-1105, weder diesem Konto noch SYSTEM noch den "
             "Administratoren; beheben mit: icacls \"" +
             path + "\" /setowner \"%USERNAME%\""},
    };
    for (const auto& c : cases) {
        sysfile::KeyFile file = Problem(path, sysfile::KeyProblem::kAclRefused);
        file.acl.problem = c.problem;
        file.acl.sid = c.sid;
        file.acl.mask = c.mask;
        EXPECT_EQ(app::KeyMessage(file), c.message);
    }
}

// The masks an admin meets, in the letters icacls prints for them.
TEST(IcaclsRights, AreTheLettersIcaclsShows) {
    // The largest set that fits is named first, then what is left over. 0x001201bf is modify
    // without the delete bit 0x00010000, so it reads as (RX,W); 0x00130089 is read plus that bit,
    // (R,D). Bits outside a set get their own letters, as AS does after F, and a mask of zero
    // still prints its parentheses.
    const struct {
        std::uint32_t mask;
        const char* letters;
    } cases[] = {
        {0x001f01ff, "(F)"},
        {0x001301bf, "(M)"},
        {0x001200a9, "(RX)"},
        {0x00120089, "(R)"},
        {0x00100116, "(W)"},
        {0x001201bf, "(RX,W)"},
        {0x00130089, "(R,D)"},
        {0x00040000, "(WDAC)"},
        {0x001200a9 | 0x00080000, "(RX,WO)"},
        {0x10000000, "(GA)"},
        {0x00000003, "(RD,WD)"},
        {0x00000000, "()"},
        {0x001f01ff | 0x01000000, "(F,AS)"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::IcaclsRights(c.mask), c.letters) << c.mask;
}

TEST(DiagnosticLine, OneLineWithStateNativeErrorAndMessage) {
    // The struct holds state, message and native code in that order; the line puts the code before
    // the message.
    EXPECT_EQ(app::DiagnosticLine({"42S02", "Table 't' doesn't exist", 1146}),
              "ODBC-Fehler: SQLSTATE 42S02, nativer Fehler 1146: Table 't' doesn't exist");
    // Each CR and each LF becomes one space, with no joining or trimming: "\r\n" leaves two spaces
    // and the final "\r" one at the end. A negative native code keeps its sign.
    EXPECT_EQ(app::DiagnosticLine({"HY000", "one\r\ntwo\nthree\r", -7}),
              "ODBC-Fehler: SQLSTATE HY000, nativer Fehler -7: one  two three ");
}

}  // namespace
