/*
 * Builds the German and English lines that a run, its check and the seal tool print. Say picks one
 * of two literals by a language settled on first use, and the builders join such pieces with the
 * values they are given. RunLine and CheckLine turn a Finding into text by its kind; CheckLine
 * words some kinds itself and hands the others to RunLine. Printable and Quoted put '?' for
 * control characters, while the check's own lines show them through Escaped. Apart from
 * PrintBanner and PrintUsage, which write to a stream, the functions return their text and leave
 * the printing to the caller.
 */
#include "app/messages.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/cmdline.h"
#include "app/guard.h"
#include "app/mask.h"
#include "app/status.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

// The static is set on the first call by asking the host, and C++ runs that initializer once even
// when two threads arrive together. It is returned by reference so that ChooseLanguage can
// overwrite it; a later Say then reads the new value without asking the host again.
Language& Chosen() {
    static Language language =
        platform::UserSpeaksGerman() ? Language::kGerman : Language::kEnglish;
    return language;
}

}  // namespace

// Chosen initializes before the assignment, so the host is still asked if nothing has spoken yet.
// The write takes no lock: set the language before other threads build lines. Text built earlier
// keeps its language.
void ChooseLanguage(Language language) {
    Chosen() = language;
}

// Returns one of its two arguments and copies nothing, so both must outlive the result, as string
// literals do. The result is a bare pointer: two Say results cannot be joined with + directly. One
// side of the first + has to be a std::string, which the builders get from Printable, Quoted,
// std::to_string or an explicit std::string.
const char* Say(const char* german, const char* english) {
    return Chosen() == Language::kGerman ? german : english;
}

namespace {

// The system's reason; 0 only comes from a file that opened but is no
// regular file (a directory, a FIFO, a device).
std::string Reason(int error) {
    // 0 is no error of the system, so the system's own text for it could not explain why the file
    // was refused.
    if (error == 0) return Say("keine gewoehnliche Datei", "not a regular file");
    return platform::SystemErrorText(error);
}

// Taken from Guard::kGrace so that the message follows the constant. duration_cast cuts toward
// zero: a grace of 2500 ms would read as 2.
std::string GraceSeconds() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Guard::kGrace).count());
}

// A quote inside the text is not escaped: the result is for a person to read, not for a shell to
// parse.
std::string Quoted(std::string_view text) {
    return "'" + Printable(text) + "'";
}

// The leading blank belongs to the result, so callers put it straight after a word: 1000 gives "
// (uid 1000)". A negative number means that there is no uid to show; the empty text then leaves
// the sentence whole.
std::string Uid(std::int64_t user) {
    return user < 0 ? std::string() : " (uid " + std::to_string(user) + ")";
}

// At least four digits, filled with zeros: 0640 gives "0640" and 04 gives "0004". The longest
// 32-bit value has eleven octal digits, so it fits the buffer with its NUL.
std::string Octal(std::uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The permissions that others hold, in words: "lesen und schreiben".
std::string OthersMay(std::uint32_t mode) {
    // Looks at the last octal digit alone, so the rights of owner and group play no part: 0646
    // gives "read and write", 0640 gives an empty text. The words are collected first because the
    // joiner depends on how many there are.
    std::vector<std::string> may;
    if ((mode & 04) != 0) may.emplace_back(Say("lesen", "read"));
    if ((mode & 02) != 0) may.emplace_back(Say("schreiben", "write"));
    if ((mode & 01) != 0) may.emplace_back(Say("ausfuehren", "execute"));
    std::string words;
    for (std::size_t i = 0; i < may.size(); ++i) {
        // The joiner goes before each word but the first, and the last word gets "and". With three
        // words, i = 1 adds ", " and i = 2 adds " and ": "read, write and execute".
        if (i > 0) words += i + 1 == may.size() ? Say(" und ", " and ") : ", ";
        words += may[i];
    }
    return words;
}

// Each name carries its article, so that it fits behind "sondern" and "but" in KeyMessage. The
// pointers are to literals, and nothing has to be freed.
const char* KindName(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::kDirectory:
            return Say("ein Verzeichnis", "a directory");
        case platform::FileKind::kFifo:
            return Say("eine FIFO (benannte Pipe)", "a FIFO (named pipe)");
        case platform::FileKind::kDevice:
            return Say("eine Geraetedatei", "a device");
        case platform::FileKind::kSocket:
            return Say("ein Socket", "a socket");
        // KeyMessage asks for a name just when the file is not regular. kRegular is listed so that
        // the switch covers it by name, and it shares the general words with kOther.
        case platform::FileKind::kRegular:
        case platform::FileKind::kOther:
            break;
    }
    return Say("eine Sonderdatei", "a special file");
}

}  // namespace

// Replaces byte for byte, so the length stays the same and a path holding a line break still
// prints on one line: "a", line feed, "b" becomes "a?b". Different control characters end up as
// the same '?', so the result is for showing, not for comparing or for opening a file.
std::string Printable(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (sysfile::IsControlCharacter(c)) c = '?';
    }
    return s;
}

// keyFile.problem was settled before the call and decides which other fields count: systemError
// for kMissing and kUnreadable, kind for kNotRegular, mode for kOpenToOthers, owner and user for
// kWrongOwner, acl for kAclRefused. The switch has no default, so a compiler can warn when a
// KeyProblem is added without its line.
std::string KeyMessage(const sysfile::KeyFile& keyFile) {
    // The opening for the cases answered here. The four cases at the end that call another
    // function bring their own opening with them.
    const std::string shown =
        Say("Schluesseldatei '", "Key file '") + Printable(keyFile.path) + "'";
    // Advice for both layouts: the caller's own 0600 file, or root:group 0640 for many.
    const char* layouts =
        Say("sie muss dem aufrufenden Konto gehoeren (Rechte 0600) oder root und der Gruppe der "
            "Aufrufer (root:Gruppe, Rechte 0640)",
            "it must belong to the calling account (mode 0600) or to root and the callers' "
            "group (root:group, mode 0640)");
    switch (keyFile.problem) {
        case sysfile::KeyProblem::kNone:
            break;
        case sysfile::KeyProblem::kMissing:
            return shown + Say(" fehlt: ", " is missing: ") + Reason(keyFile.systemError) +
                   Say("; die Datei anlegen oder ZANDOREX_KEY_FILE auf sie setzen",
                       "; create it or set ZANDOREX_KEY_FILE to it");
        case sysfile::KeyProblem::kUnreadable:
            // Two kinds of host need two remedies. Where access goes by ACL, a mode and a uid
            // would not help, so the line ends in an icacls command; elsewhere it names the uid
            // that tried and the two accepted layouts.
            if (platform::FileAccessByAcl())
                return shown +
                       Say(" ist fuer dieses Konto nicht lesbar: ",
                           " cannot be read by this account: ") +
                       Reason(keyFile.systemError) +
                       Say("; dem Konto Lesen erlauben, allen anderen nichts: ",
                           "; let the account read it and nobody else: ") +
                       IcaclsCommand(keyFile.path, {});
            return shown + Say(" ist fuer diesen Benutzer", " cannot be read by this user") +
                   Uid(keyFile.user) + Say(" nicht lesbar: ", ": ") + Reason(keyFile.systemError) +
                   "; " + layouts;
        case sysfile::KeyProblem::kNotRegular:
            return shown +
                   Say(" ist keine gewoehnliche Datei, sondern ", " is not a regular file but ") +
                   KindName(keyFile.kind) +
                   Say(": der Schluessel muss in einer gewoehnlichen Datei stehen",
                       ": the key must stand in a regular file");
        // The limit is printed from kMaxKeyFileBytes, so the text follows when the constant
        // changes.
        case sysfile::KeyProblem::kTooLarge:
            return shown + Say(" ist zu gross (mehr als ", " is too large (more than ") +
                   std::to_string(sysfile::kMaxKeyFileBytes) + Say(" Bytes)", " bytes)");
        // chmod o-rwx clears the last octal digit and leaves the group alone: 0644 becomes 0640,
        // which suits root:group, and 0604 becomes 0600. A group that may write is a separate
        // problem with its own message.
        case sysfile::KeyProblem::kOpenToOthers:
            return shown + Say(" ist zu offen: Rechte ", " is too open: mode ") +
                   Octal(keyFile.mode) + Say(": andere duerfen ", ": others may ") +
                   OthersMay(keyFile.mode) +
                   Say("; anderen jedes Recht nehmen (chmod o-rwx): 0600 fuer ein Konto, 0640 fuer "
                       "root:Gruppe",
                       "; take every right from others (chmod o-rwx): 0600 for one account, 0640 "
                       "for root:group");
        // The owner is printed in any case, the caller's uid just when it is known. Owner 1001 and
        // user 1000 give "belongs to uid 1001, neither to this user (uid 1000) nor to root: ",
        // followed by the two layouts.
        case sysfile::KeyProblem::kWrongOwner:
            return shown + Say(" gehoert uid ", " belongs to uid ") +
                   std::to_string(keyFile.owner) +
                   Say(", weder diesem Benutzer", ", neither to this user") + Uid(keyFile.user) +
                   Say(" noch root: ", " nor to root: ") + layouts;
        case sysfile::KeyProblem::kAclRefused:
            return KeyAclMessage(keyFile);
        case sysfile::KeyProblem::kGroupWrites:
            return KeyGroupWritesMessage(keyFile);
        case sysfile::KeyProblem::kEmpty:
            return KeyEmptyMessage(keyFile);
        case sysfile::KeyProblem::kQuoted:
            return KeyQuotedSettingMessage(keyFile);
    }
    return {};
}

// chmod g-w,o-rwx takes writing from the group and everything from others: 0664 becomes 0640 and
// 0620 becomes 0600. Reading by the group survives, because the root:group layout depends on it.
// The path stands twice, once to name the file and once inside the command to copy.
std::string KeyGroupWritesMessage(const sysfile::KeyFile& keyFile) {
    return Say("Schluesseldatei '", "Key file '") + Printable(keyFile.path) +
           Say("' ist zu offen: Rechte ", "' is too open: mode ") + Octal(keyFile.mode) +
           Say(": die Gruppe darf sie schreiben und so einen eigenen Schluessel unterschieben; "
               "beheben mit: chmod g-w,o-rwx '",
               ": the group may write it and so swap in a key of its own; fix with: chmod "
               "g-w,o-rwx '") +
           Printable(keyFile.path) +
           Say("' (0640 fuer root:Gruppe, 0600 fuer ein Konto)",
               "' (0640 for root:group, 0600 for one account)");
}

std::string KeyEmptyMessage(const sysfile::KeyFile& keyFile) {
    // One printable form serves both the sentence and the command, so the two show the same path.
    const std::string path = Printable(keyFile.path);
    // The recipes of the operator's guides: 32 random bytes in Base64.
    const std::string make =
        platform::FileAccessByAcl()
            ? "powershell -Command \"$b = New-Object byte[] 32; "
              "[Security.Cryptography.RandomNumberGenerator]::Create().GetBytes($b); "
              "[IO.File]::WriteAllText('" +
                  path + "', [Convert]::ToBase64String($b))\""
            : "(umask 077 && head -c 32 /dev/urandom | base64 > '" + path + "')";
    return Say("Schluesseldatei '", "Key file '") + path +
           Say("' ist leer (nach dem Zeilenumbruch am Ende): jeder kennt diesen Schluessel; "
               "einen erzeugen, etwa mit: ",
               "' is empty (after its trailing line break): anyone knows that key; make one, "
               "e.g. with: ") +
           make;
}

std::string KeyQuotedSettingMessage(const sysfile::KeyFile& keyFile) {
    // For this problem path holds the setting as it was given, with the quotes still around it.
    const std::string& quoted = keyFile.path;
    // Cuts the first and the last character, so the setting must hold at least its two quotes. For
    // "k.key" in quotes, seven characters, substr(1, 5) leaves k.key.
    const std::string path = Printable(quoted.substr(1, quoted.size() - 2));
    // Shows the setting as it is and then as it should be typed. "set " goes before it just where
    // access goes by ACL, since that is cmd's way to set a variable; a POSIX shell takes
    // NAME=value.
    return Say("Einstellung ZANDOREX_KEY_FILE=", "Setting ZANDOREX_KEY_FILE=") + Printable(quoted) +
           Say(": die Anfuehrungszeichen gehoeren zur Einstellung (cmd behaelt sie); ohne sie "
               "setzen: ",
               ": the quotes are part of the setting (cmd keeps them); set it without them: ") +
           (platform::FileAccessByAcl() ? "set " : "") + "ZANDOREX_KEY_FILE=" + path;
}

// The path stands in double quotes because it may hold blanks, and the '*' before a SID tells
// icacls that no name follows. The caller's own account is left to %USERNAME%, which cmd fills in
// when the command runs.
std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict) {
    // SIDs rather than names: "Administrators" is "Administratoren" on a German Windows.
    const std::string file = "icacls \"" + Printable(path) + "\"";
    // A foreign owner is dealt with first and alone. On Windows an owner may rewrite the DACL
    // whatever it says, so new grants would not hold while the file belongs to another account.
    // This command leaves the grants as they are.
    if (verdict.problem == platform::KeyAclProblem::kForeignOwner)
        return file + " /setowner \"%USERNAME%\"";
    // /inheritance:r drops the inherited entries, and /grant:r replaces earlier explicit grants of
    // the accounts it names. Explicit entries of other accounts would stay, which is why a broad
    // group needs its own /remove. The text ends inside the /grant:r list, so a further " *SID:R"
    // simply adds one more account to that list, while /remove begins a new option.
    std::string command = file + " /inheritance:r /grant:r \"%USERNAME%:R\" *" +
                          std::string(platform::kSystemSid) + ":F *" +
                          std::string(platform::kAdministratorsSid) + ":F";
    // A broad group loses every right; a named one keeps reading, as a group at 0640.
    if (verdict.problem == platform::KeyAclProblem::kBroadGroup)
        command += " /remove *" + Printable(verdict.sid);
    else if (verdict.problem == platform::KeyAclProblem::kChangeableByOther)
        command += " *" + Printable(verdict.sid) + ":R";
    return command;
}

// Names the widest sets first and then spells out what they leave over. 0x001200a9 gives "(RX)",
// 0x0012019f gives "(R,W)" and 0x001600a9 gives "(RX,WDAC)". A mask of zero gives "()".
std::string IcaclsRights(std::uint32_t mask) {
    // icacls's own letters: a whole set first (F, M, RX, R, W, D), then the
    // specific rights that no set took, in icacls's order.
    struct Letters {
        // A whole set needs all of these bits in the mask, a specific right just its single bit in
        // what is left.
        std::uint32_t bits;
        const char* name;
    };
    // Order matters: a set must stand before the sets it contains. With R ahead of RX, the mask
    // 0x001200a9 would give "(R,RX)", because R would leave the bit 0x20 over and RX would then be
    // named for it.
    static constexpr Letters kWhole[] = {
        {0x001f01ff, "F"}, {0x001301bf, "M"}, {0x001200a9, "RX"},
        {0x00120089, "R"}, {0x00100116, "W"}, {0x00010000, "D"},
    };
    // Each entry is a single bit, so one test is enough and the order here decides nothing but the
    // order of the output.
    static constexpr Letters kSpecific[] = {
        {0x00020000, "RC"}, {0x00040000, "WDAC"}, {0x00080000, "WO"},  {0x00100000, "S"},
        {0x01000000, "AS"}, {0x02000000, "MA"},   {0x80000000, "GR"},  {0x40000000, "GW"},
        {0x20000000, "GE"}, {0x10000000, "GA"},   {0x00000001, "RD"},  {0x00000002, "WD"},
        {0x00000004, "AD"}, {0x00000008, "REA"},  {0x00000010, "WEA"}, {0x00000020, "X"},
        {0x00000040, "DC"}, {0x00000080, "RA"},   {0x00000100, "WA"},
    };
    std::vector<std::string> names;
    // mask stays whole while left loses each bit that has been named. Both are needed because sets
    // overlap: R and W share 0x00100000. After R is taken from 0x0012019f that bit is gone from
    // left, but W is still found, since all its bits are tested against mask.
    std::uint32_t left = mask;
    for (const Letters& set : kWhole) {
        // A set within one taken already (R in RX, RX in M) says nothing more.
        if ((mask & set.bits) != set.bits || (left & set.bits) == 0) continue;
        names.emplace_back(set.name);
        left &= ~set.bits;
    }
    // Works on left and not on mask, so a right that a whole set has covered is not listed a
    // second time.
    for (const Letters& one : kSpecific) {
        if ((left & one.bits) == 0) continue;
        names.emplace_back(one.name);
        left &= ~one.bits;
    }
    std::string text = "(";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? "," : "") + names[i];
    // Bits without a letter are printed in hex, so that no right is dropped silently: 0x00000200
    // gives "(0x00000200)". The ten characters and the NUL fit the buffer, and the cast makes the
    // argument match %lx where uint32_t is another type.
    if (left != 0) {
        char rest[16];
        std::snprintf(rest, sizeof rest, "0x%08lx", static_cast<unsigned long>(left));
        text += (names.empty() ? "" : ",") + std::string(rest);
    }
    return text + ")";
}

// Joins three parts: the file, what is wrong with it, and the command that fixes it. Each case
// fills the middle part, beginning with a blank or a colon because it follows the closing quote of
// the path.
std::string KeyAclMessage(const sysfile::KeyFile& keyFile) {
    const platform::KeyAclVerdict& acl = keyFile.acl;
    const std::string shown =
        Say("Schluesseldatei '", "Key file '") + Printable(keyFile.path) + "'";
    // In icacls's own letters, so that the operator can compare the line with what icacls lists
    // for the file.
    const std::string mask = IcaclsRights(acl.mask);
    std::string what;
    switch (acl.problem) {
        // Leaves before any advice is added: with no problem there must be no line, not even its
        // opening.
        case platform::KeyAclProblem::kNone:
            return {};
        // A NULL DACL grants everyone full access on Windows, unlike an empty one, which grants
        // nobody anything. It has no entries, so there is no SID and no mask to show.
        case platform::KeyAclProblem::kNullDacl:
            what = Say(" ist zu offen: keine Zugriffsliste (NULL-DACL), jedes Konto darf alles",
                       " is too open: no access list (NULL DACL), every account may do anything");
            break;
        case platform::KeyAclProblem::kBroadGroup:
            // This problem also covers a SID that has no group name here. The line then shows the
            // SID alone and says just that it is no single known account, instead of calling it a
            // group.
            if (platform::BroadGroupName(acl.sid).empty()) {
                what = Say(" ist zu offen: ", " is too open: ") + Printable(acl.sid) +
                       Say(" ist kein einzelnes bekanntes Konto und hat Rechte ",
                           " is no single known account and has rights ") +
                       mask;
                break;
            }
            what = Say(" ist zu offen: die Gruppe ", " is too open: the group ") +
                   std::string(platform::BroadGroupName(acl.sid)) + " (" + Printable(acl.sid) +
                   Say(") hat Rechte ", ") has rights ") + mask;
            break;
        // There is no SID that could be printed for this entry, so the line gives the rights
        // alone.
        case platform::KeyAclProblem::kUnreadableSid:
            what = std::string(Say(" ist zu offen: ein Eintrag, dessen SID nicht lesbar ist, hat "
                                   "Rechte ",
                                   " is too open: an entry whose SID cannot be read has rights ")) +
                   mask;
            break;
        // The mask shows which rights make the change possible. IcaclsCommand answers this case by
        // granting the same account reading, so it keeps its access to the content.
        case platform::KeyAclProblem::kChangeableByOther:
            what = Say(" ist zu offen: das Konto ", " is too open: the account ") +
                   Printable(acl.sid) +
                   Say(" darf sie aendern (Rechte ", " may change it (rights ") + mask + ")";
            break;
        case platform::KeyAclProblem::kForeignOwner:
            what = Say(" gehoert ", " belongs to ") + Printable(acl.sid) +
                   Say(", weder diesem Konto noch SYSTEM noch den Administratoren",
                       ", neither to this account nor to SYSTEM nor to the Administrators");
            break;
        // Here the system's error takes the place of an account and its rights, since neither
        // could be learned.
        case platform::KeyAclProblem::kUnreadable:
            what = Say(": Besitzer und Zugriffsliste nicht lesbar: ",
                       ": owner and access list cannot be read: ") +
                   platform::SystemErrorText(static_cast<int>(acl.systemError));
            break;
    }
    // The same verdict picks the words and the command, so that the two cannot disagree. The path
    // goes in as it is, because IcaclsCommand applies Printable itself.
    return shown + what + Say("; beheben mit: ", "; fix with: ") + IcaclsCommand(keyFile.path, acl);
}

// A warning, not a refusal: the text says that the value was sealed, so it belongs where sealing
// goes on. The three bytes are spelled out because an editor usually does not show a BOM.
std::string SealBomWarning() {
    return Say(
        "Warnung: der Wert beginnt mit einer UTF-8-BOM (EF BB BF), die zum Wert gehoert; "
        "trotzdem versiegelt",
        "Warning: the value starts with a UTF-8 BOM (EF BB BF), which is part of the value; "
        "sealed all the same");
}

// cmd hands echo everything up to the |, a blank before it included: "echo secret | ..." passes on
// "secret" with a blank at its end. The value would then differ from what the operator meant, with
// nothing to see on the screen, so the line shows how to write the call.
std::string SealTrailingBlankWarning() {
    return Say(
        "Warnung: der Wert endet mit einem Leerzeichen oder Tabulator, der zum Wert gehoert "
        "(in cmd: echo Wert| ohne Leerzeichen vor |); trotzdem versiegelt",
        "Warning: the value ends in a blank or tab, which is part of the value (in cmd: "
        "echo value| with no blank before |); sealed all the same");
}

// Shows the setting as it was given, so that a stray letter or blank can be seen between the
// quotes. The upper bound is printed from kMaxTimeoutSeconds and follows the constant.
std::string TimeoutMessage(const std::string& value) {
    return Say("Einstellung ZANDOREX_TIMEOUT='", "Setting ZANDOREX_TIMEOUT='") + Printable(value) +
           Say("' ist keine ganze Zahl von Sekunden zwischen 1 und ",
               "' is no whole number of seconds from 1 to ") +
           std::to_string(kMaxTimeoutSeconds);
}

// Counts from 0, where TimeoutMessage counts from 1: 0 is a proper value here and means that the
// connect does not wait for a busy server. The upper bound is the same constant as for the
// timeout.
std::string ConnectWaitMessage(const std::string& value) {
    return Say("Einstellung ZANDOREX_CONNECT_WAIT='", "Setting ZANDOREX_CONNECT_WAIT='") +
           Printable(value) +
           Say("' ist keine ganze Zahl von Sekunden zwischen 0 und ",
               "' is no whole number of seconds from 0 to ") +
           std::to_string(kMaxTimeoutSeconds);
}

// A driver's message may run over several lines, and this text has to stay one. Each line break
// character becomes a blank of its own, so CR LF leaves two. The loop works on a copy; the
// diagnostic keeps its message unchanged for other readers, such as the SQLSTATE test in
// ConnectFailedMessage.
std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return Say("ODBC-Fehler: SQLSTATE ", "ODBC error: SQLSTATE ") + diagnostic.sqlstate +
           Say(", nativer Fehler ", ", native error ") + std::to_string(diagnostic.nativeError) +
           ": " + message;
}

// For "files/kv.ini" the line names the working directory too; for an absolute path folder stays
// empty, and with it the words " in ". is_absolute follows the host's rules: on Windows a path
// that starts with a backslash but names no drive is not absolute, so its folder is shown as well.
std::string SystemFileMessage(const std::string& path, int error) {
    // A relative path names the folder it was looked for in: a scheduled
    // task's empty "Start in" reads from another one.
    const std::string folder =
        std::filesystem::path(path).is_absolute() ? std::string() : platform::WorkingDirectory();
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           (folder.empty() ? "" : Say(" in ", " in ") + Quoted(folder)) +
           Say(" kann nicht gelesen werden: ", " cannot be read: ") + Reason(error);
}

// The file could be opened and read here, so there is no system error to give; the cure is to save
// it in another encoding.
std::string Utf16SystemFileMessage(const std::string& path) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM speichern",
               " is encoded in UTF-16 (Unicode): save it as ANSI or as UTF-8 without a BOM");
}

// name is printed as it stands. RunLine passes the record's name from the rule table, not text out
// of the system file.
std::string NoRecordMessage(const std::string& path, std::string_view name) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(": kein Satz fuer ", ": no record for ") + std::string(name);
}

// Gives the place and the limit but not the value itself. The limit comes from the record's rule,
// so the message follows when longestValue changes.
std::string DatabaseTooLongMessage(const std::string& path, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) +
           Say(": DATABASE-Wert laenger als ", ": DATABASE value longer than ") +
           std::to_string(sysfile::Rule(sysfile::RecordId::kDatabase).longestValue) +
           Say(" Zeichen, nicht verwendet", " characters, not used");
}

// Names the line and the record, so that the operator knows which value to seal again. The value
// is left out.
std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) + " (" + std::string(name) +
           Say("): der Schluessel passt nicht, der Wert wurde mit einem anderen versiegelt",
               "): the key does not fit, the value was sealed with another one");
}

// read.problem decides which fields count: fileError for kNoFile, key for kNulByte and kLaterLine,
// lineStarts for kLaterLine. dbSys is used for kDbSysRefused alone, where the fault lies in the
// value of DB_SYSTEM and the line therefore does not start with a file.
std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys) {
    using statement::StatementProblem;
    // The statement file is looked for in the current directory, so the folder is part of the
    // answer to "which file?". When the host cannot name the folder, the words " in " are left out
    // with it.
    const std::string workingDir = platform::WorkingDirectory();
    const std::string file = Say("Anweisungsdatei ", "Statement file ") + Quoted(read.path) +
                             (workingDir.empty() ? "" : Say(" in ", " in ") + Quoted(workingDir));
    switch (read.problem) {
        case StatementProblem::kNone:
            break;
        case StatementProblem::kDbSysRefused:
            return "DB_SYSTEM " + Quoted(dbSys) +
                   Say(" abgelehnt: enthaelt / oder \\ (eine Datei ausserhalb des aktuellen "
                       "Verzeichnisses)",
                       " refused: holds / or \\ (a file outside the current directory)");
        case StatementProblem::kNoFile:
            return file + Say(" kann nicht gelesen werden: ", " cannot be read: ") +
                   Reason(read.fileError);
        case StatementProblem::kNoSection:
            return file + Say(": keine Sektion [", ": no section [") + Printable(section) + "]";
        case StatementProblem::kNoFirstLine:
            return file + Say(", Sektion [", ", section [") + Printable(section) +
                   Say("]: SQL001 fehlt oder ist leer", "]: SQL001 is missing or empty");
        case StatementProblem::kNulByte:
            return Say("Sektion [", "Section [") + Printable(section) +
                   "]: " + Printable(read.key) +
                   Say(" enthaelt ein NUL-Byte, das die Zeile abschneidet: nicht ausgefuehrt; das "
                       "Byte entfernen oder die Datei neu als Text speichern",
                       " holds a NUL byte, which cuts its line: not run; remove the byte or save "
                       "the file anew as text");
        // lineStarts has an entry for each line taken so far, so size() + 1 is the number of the
        // one that is missing. With two lines read, the message names the third as missing and
        // read.key as the later one that would have been left out. Running without it could drop a
        // WHERE, hence the refusal.
        case StatementProblem::kLaterLine:
            return Say("Sektion [", "Section [") + Printable(section) +
                   "]: " + statement::LineKey(read.lineStarts.size() + 1) +
                   Say(" fehlt oder ist leer, so fielen ", " is missing or empty, so ") +
                   Printable(read.key) +
                   Say(" und die Zeilen danach weg: nicht ausgefuehrt; die Schluessel lueckenlos "
                       "nummerieren, eine Zeile mit /* */ in derselben Zeile auskommentieren oder "
                       "sie entfernen",
                       " and the lines after it would be left out: not run; number the keys "
                       "without a gap, and comment a line out with /* */ closed in the same line, "
                       "or remove it");
    }
    return {};
}

// Says that nothing was written, so it may be returned just where no output has gone out yet.
// lines is ready text that lists the line numbers.
std::string RekeyKeyDoesNotFitMessage(const std::string& keyPath, const std::string& lines) {
    return Say("Schluessel ", "Key ") + Quoted(keyPath) +
           Say(" passt nicht zur Systemdatei (Zeilen ", " does not fit the system file (lines ") +
           lines +
           Say("): nichts geschrieben; mit dem Schluessel aufrufen, mit dem sie versiegelt wurde",
               "): nothing written; call with the key it was sealed with");
}

// An empty input is a likely sign of a shell that had emptied the file before it was read, so the
// line points to the backup rather than to the syntax of the file.
std::string RekeyNoRecordMessage() {
    return Say(
        "Die Standardeingabe enthaelt keinen Satz: nichts geschrieben; war die Systemdatei "
        "leer oder von der Shell geleert, sie aus der Sicherung zurueckholen",
        "Standard input holds no record: nothing written; if the system file was empty "
        "or emptied by the shell, restore it from a backup");
}

// The shell empties the target of > before it starts the program, so no care in reading first
// could save the content. That is why the text sends the operator to the backup and then to the
// form that takes the file by name.
std::string RekeySameFileMessage() {
    return Say(
        "Standardausgabe und Standardeingabe sind dieselbe Datei: mit > hat die Shell sie "
        "geleert, bevor zandorex-seal sie las; nichts geschrieben; die Systemdatei aus der "
        "Sicherung zurueckholen und an Ort und Stelle umschluesseln: zandorex-seal --rekey "
        "NEUE-SCHLUESSELDATEI SYSTEMDATEI",
        "Standard output and standard input are the same file: with > the shell emptied it "
        "before zandorex-seal read it; nothing written; restore the system file from a "
        "backup and re-key it in place: zandorex-seal --rekey NEW-KEY-FILE SYSTEM-FILE");
}

// The counterpart of RekeyNoRecordMessage for a file given by name. No shell has touched that
// file, so there is no advice about a backup.
std::string RekeyFileWithoutRecordMessage(const std::string& path) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" enthaelt keinen Satz: unveraendert", " holds no record: left as it is");
}

// Takes the system's text directly and not through Reason, whose words for 0 speak of a file that
// is not regular. The line promises that the old file stands and that nothing lies beside it, so
// the caller must have cleared away its own new file before it prints this.
std::string RekeyNotReplacedMessage(const std::string& path, int error) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" nicht ersetzt: ", " not replaced: ") + platform::SystemErrorText(error) +
           Say("; sie ist unveraendert, und neben ihr blieb nichts",
               "; it is as it was, and nothing was left beside it");
}

// SQLSTATE IM002 gets its own words because the trouble lies in the host's setup and not at the
// server: no login was tried. Any other state falls to the plain line at the end, which gives the
// driver's diagnostic.
std::string ConnectFailedMessage(std::string_view database, const db::Diagnostic& diagnostic) {
    // IM002: the driver manager found no such data source; the name as
    // sealed shows a typo, and the files say where to add it.
    if (diagnostic.sqlstate == "IM002") {
        // An empty list means that there is no file to name; the line then points to the ODBC
        // administrator. It names the one in SysWOW64, because 64-bit Windows keeps the 32-bit
        // data sources apart.
        const std::vector<std::string> files = platform::DataSourceFiles();
        std::string where;
        // Puts ", " between names and "or" before the last. Three files read 'a', 'b' or 'c'; with
        // two, i = 1 is already the last and gets "or".
        for (std::size_t i = 0; i < files.size(); ++i)
            where += (i == 0                  ? ""
                      : i + 1 == files.size() ? Say(" oder ", " or ")
                                              : ", ") +
                     Quoted(files[i]);
        return Say("Keine Datenquelle ", "No data source ") + Quoted(database) +
               (files.empty()
                    ? Say(" im 32-Bit-ODBC-Administrator eingerichtet (odbcad32.exe in SysWOW64): ",
                          " is set up in the 32-bit ODBC administrator (odbcad32.exe in "
                          "SysWOW64): ")
                    : Say(" eingerichtet in ", " is set up in ") + where + ": ") +
               DiagnosticLine(diagnostic);
    }
    return Say("Verbindung ", "Connection ") + Quoted(database) +
           Say(" abgelehnt: ", " refused: ") + DiagnosticLine(diagnostic);
}

namespace {

// Seconds to a tenth, in the operator's decimal sign.
std::string Seconds(std::chrono::milliseconds time) {
    // Adding 50 before the whole-number division rounds to the nearest tenth instead of cutting:
    // 1250 ms give 13 tenths, "1.3 s", and 40 ms give "0.0 s". Carries come out right as well,
    // since 9950 ms give 100 tenths, "10.0 s". The time is taken to be zero or more.
    const long long tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) + Say(",", ".") + std::to_string(tenths % 10) + " s";
}

// Starts with a blank, to follow a word or a closing quote. The noun is in the plural, so RunLine
// and CheckLine use it just for more than one try: " after 3 tries over 2.5 s".
std::string Tries(std::size_t tries, std::chrono::milliseconds spent) {
    return Say(" nach ", " after ") + std::to_string(tries) +
           Say(" Versuchen in ", " tries over ") + Seconds(spent);
}

}  // namespace

// The count and the time stand before the diagnostic, so that a long driver message at the end
// does not hide them.
std::string ConnectFailedAfterTriesMessage(std::string_view database,
                                           const db::Diagnostic& diagnostic, std::size_t tries,
                                           std::chrono::milliseconds spent) {
    return Say("Verbindung ", "Connection ") + Quoted(database) + Say(" abgelehnt", " refused") +
           Tries(tries, spent) + ": " + DiagnosticLine(diagnostic);
}

// tries counts the attempts refused so far, the latest included. After the second one, with a
// pause of 250 ms, the line reads "refused (try 2), trying again in 0.3 s", since Seconds rounds
// to a tenth.
std::string ConnectRetryMessage(std::string_view database, std::size_t tries,
                                const db::Diagnostic& diagnostic, std::chrono::milliseconds pause) {
    return Say("Verbindung ", "Connection ") + Quoted(database) +
           Say(" abgelehnt (Versuch ", " refused (try ") + std::to_string(tries) +
           Say("), neuer Versuch in ", "), trying again in ") + Seconds(pause) + ": " +
           DiagnosticLine(diagnostic);
}

// Gives the length beside the limit, so that the operator sees how much has to go. The limit
// belongs to ODBC, so another driver would not help.
std::string DataSourceNameTooLongMessage(std::string_view database) {
    return Say("Datenquelle ", "Data source name ") + Quoted(database) + Say(" hat ", " has ") +
           std::to_string(database.size()) +
           Say(" Zeichen, ODBC erlaubt hoechstens ", " characters, ODBC allows at most ") +
           std::to_string(db::kMaxDataSourceNameChars) +
           Say(": nicht verbunden", ": not connected");
}

// The deadline needs other words while connecting: no statement has gone out yet, so the line can
// say that nothing was sent. Other ways to stop read the same at any point and go to StopMessage.
std::string StopWhileConnectingMessage(int status) {
    if (status != kStatusDeadline) return StopMessage(status);
    return Say(
        "Angehalten an der Frist von ZANDOREX_TIMEOUT: die Verbindung kam nicht zustande, "
        "nichts gesendet",
        "Stopped at the deadline of ZANDOREX_TIMEOUT: the connection did not complete, "
        "nothing was sent");
}

// For a refusal without any diagnostic. RunLine picks it when finding.diagnostic is empty, since
// DiagnosticLine needs one to read.
std::string ConnectRefusedMessage(std::string_view database) {
    return Say("Verbindung '", "Connection '") + Printable(database) +
           Say("' abgelehnt, der Treiber nannte keinen Grund",
               "' refused, the driver gave no reason");
}

// Asks the host and leaves the words to the overload below.
std::string StopMessage(int status) {
    return StopMessage(status, platform::StopsAreConsoleEvents());
}

// The kind of host comes in as a parameter, so the words for either can be had on both. A status
// that is no stop ends in the default text, as a statement that failed without a diagnostic; there
// the number is the one clue left.
std::string StopMessage(int status, bool consoleEvents) {
    switch (status) {
        case kStatusDeadline:
            return Say("Angehalten an der Frist von ZANDOREX_TIMEOUT, nicht ausgefuehrt",
                       "Stopped at the deadline of ZANDOREX_TIMEOUT, not applied");
        // Windows tells only these two kinds apart (platform::ConsoleEventRequest).
        case kStatusHangUp:
            if (consoleEvents)
                return Say(
                    "Angehalten durch Schliessen des Konsolenfensters oder Herunterfahren, nicht "
                    "ausgefuehrt",
                    "Stopped by closing the console window or a shutdown, not applied");
            return Say("Angehalten durch SIGHUP, nicht ausgefuehrt",
                       "Stopped by SIGHUP, not applied");
        case kStatusInterrupt:
            if (consoleEvents)
                return Say("Angehalten durch Strg+C oder Strg+Pause, nicht ausgefuehrt",
                           "Stopped by Ctrl+C or Ctrl+Break, not applied");
            return Say("Angehalten durch SIGINT, nicht ausgefuehrt",
                       "Stopped by SIGINT, not applied");
        case kStatusTerminate:
            return Say("Angehalten durch SIGTERM, nicht ausgefuehrt",
                       "Stopped by SIGTERM, not applied");
        // Two different events lead to this status, and it does not tell them apart, so the line
        // names both. What they have in common is the advice: look at the rows before running the
        // statement again.
        case kStatusUnknown:
            return Say("Ergebnis unbekannt: keine Antwort auf den Abbruch binnen ",
                       "Outcome unknown: no answer to the cancel within ") +
                   GraceSeconds() +
                   Say(" s, oder ein Stapel war schon zum Teil ausgefuehrt; die Zeilen pruefen",
                       " s, or a batch had applied part of itself; check the rows");
        default:
            break;
    }
    return Say("Anweisung fehlgeschlagen mit Status ", "Statement failed with status ") +
           std::to_string(status) +
           Say(", der Treiber nannte keinen Grund", ", the driver gave no reason");
}

std::string NoMemoryForParmsMessage() {
    return Say("Zu wenig Speicher fuer die Parameter", "Too little memory for the parameters");
}

// keyFile is the path shown as the default in the settings part. The whole text is built anew on
// each call, in the language that Say has at that moment.
std::string HelpText(const std::string& keyFile) {
    // This one answer picks the program name, the manual and the lines about stops together, so
    // they fit the same host.
    const bool windows = platform::StopsAreConsoleEvents();
    const char* call = windows ? "ZANDOREX.EXE" : "zandorex";
    // Built by the naming function instead of being written out, so that the help follows when the
    // rule for the file name changes. "DbSys" takes the place of the real value, as the sentence
    // after it explains.
    const std::string statementFile = platform::LocalPath(statement::StatementFileName("DbSys"));
    const char* manual =
        windows ? Say("zandorex.txt neben ZANDOREX.EXE", "zandorex.txt beside ZANDOREX.EXE")
                : "man zandorex";
    // Outside Windows the three numbers follow the shell's custom of 128 plus the signal: SIGHUP 1
    // gives 129, SIGINT 2 gives 130, SIGTERM 15 gives 143. The Windows text has no line for 143,
    // because a console has no event of that kind to report.
    const char* stops =
        windows ? Say("  129      angehalten (Konsolenfenster geschlossen, Herunterfahren), nicht\n"
                      "           ausgefuehrt\n"
                      "  130      angehalten (Strg+C, Strg+Pause), nicht ausgefuehrt\n",
                      "  129      stopped (the console window closed, a shutdown), not applied\n"
                      "  130      stopped (Ctrl+C, Ctrl+Break), not applied\n")
                : Say("  129/130/143  angehalten (SIGHUP/SIGINT/SIGTERM), nicht ausgefuehrt\n",
                      "  129/130/143  stopped (SIGHUP/SIGINT/SIGTERM), not applied\n");
    // The first operand is made a std::string because Say gives a bare pointer; everything after
    // it is appended to that. Each piece brings its own line breaks and indentation, so a changed
    // entry has to keep its column in both languages. On the exit status: cut to 8 bits, a native
    // error of 1205 arrives as 181 and -1 as 255, which is why the text warns of large numbers.
    return std::string(Say("Aufruf: ", "Usage: ")) + call +
           Say(" SEKTION SYSTEMDATEI PARAMETER... [/D]\n", " SECTION SYSTEM-FILE PARM... [/D]\n") +
           Say("       ", "       ") + call + " --help | --version\n\n" +
           Say("Fuehrt die Anweisung der SEKTION aus der Anweisungsdatei ueber ODBC aus und\n"
               "meldet das Ergebnis im Exit-Status.\n\n",
               "Runs the statement of SECTION from the statement file through ODBC and\n"
               "reports the outcome in the exit status.\n\n") +
           Say("  SEKTION      die Sektion der Anweisungsdatei mit SQL001, SQL002 ...\n",
               "  SECTION      the section of the statement file with SQL001, SQL002 ...\n") +
           Say("  SYSTEMDATEI  die Systemdatei mit den versiegelten Saetzen DATABASE (die\n"
               "               ODBC-Datenquelle), LOGIN, PASS und DB_SYSTEM\n",
               "  SYSTEM-FILE  the system file with the sealed records DATABASE (the ODBC\n"
               "               data source), LOGIN, PASS and DB_SYSTEM\n") +
           Say("  PARAMETER    mindestens einer; der erste gehoert zu :parm01 und $parm01,\n"
               "               der zweite zu :parm02 und $parm02, und so fort\n",
               "  PARM         at least one; the first goes with :parm01 and $parm01,\n"
               "               the second with :parm02 and $parm02, and so on\n") +
           Say("  /D           die Ablaufspur auf der Standardausgabe (zeigt die Parameter)\n\n",
               "  /D           the trace on standard output (it shows the parameters)\n\n") +
           Say("  :parm01      ein Marker: der Parameter geht als Wert an die Datenbank\n",
               "  :parm01      a marker: the parameter is sent to the database as a value\n") +
           Say("  $parm01      ein Platzhalter: der Parameter wird als SQL-Text eingesetzt,\n"
               "               nur fuer Text, den der Aufrufer selbst bestimmt\n\n",
               "  $parm01      a placeholder: the parameter is put in as SQL text, only\n"
               "               for text the caller controls\n\n") +
           Say("Die Anweisungsdatei ist ", "The statement file is ") + statementFile +
           Say(" im aktuellen Verzeichnis\n(DbSys: der Wert von DB_SYSTEM).\n\n",
               " in the current directory\n(DbSys: the value of DB_SYSTEM).\n\n") +
           Say("Einstellungen:\n", "Settings:\n") +
           Say("  ZANDOREX_KEY_FILE  die Schluesseldatei (sonst ",
               "  ZANDOREX_KEY_FILE  the key file (else ") +
           Printable(keyFile) + ")\n" +
           Say("  ZANDOREX_TIMEOUT   die Frist des Laufs in Sekunden (sonst keine)\n",
               "  ZANDOREX_TIMEOUT   the deadline of the run in seconds (else none)\n") +
           Say("  ZANDOREX_CONNECT_WAIT  Sekunden, die der Verbindungsaufbau auf einen\n"
               "                     ausgelasteten Server wartet (sonst 0)\n\n",
               "  ZANDOREX_CONNECT_WAIT  seconds the connect waits for a busy server\n"
               "                     (else 0)\n\n") +
           Say("Exit-Status:\n", "Exit status:\n") +
           Say("  0        ausgefuehrt\n", "  0        applied\n") +
           Say("  100      keine Zeile getroffen\n", "  100      no row matched\n") +
           Say("  1 bis 99 der native Fehler der Datenbank (auch groessere, unter Linux auf\n"
               "           8 Bit gekuerzt); 1 auch: falscher Aufruf oder falsche Einstellung\n",
               "  1 to 99  the database's native error (larger ones too, on Linux cut to\n"
               "           8 bits); 1 also: a wrong call or a bad setting\n") +
           Say("  3        keine Anweisung (Anweisungsdatei, Sektion, SQL001)\n",
               "  3        no statement (statement file, section, SQL001)\n") +
           Say("  4        die Schluesseldatei ist nicht verwendbar\n",
               "  4        the key file cannot be used\n") +
           Say("  124      angehalten an der Frist, nicht ausgefuehrt\n",
               "  124      stopped at the deadline, not applied\n") +
           Say("  125      Ergebnis unbekannt: die Zeilen pruefen\n",
               "  125      outcome unknown: check the rows\n") +
           stops +
           Say("  255      Verbindung abgelehnt oder anderer Fehler (-1)\n",
               "  255      connection refused or another failure (-1)\n") +
           Say("Ausser bei 0 und 100 nennt eine Zeile auf der Standardfehlerausgabe den Grund.\n\n",
               "Except for 0 and 100 one line on standard error says why.\n\n") +
           Say("Die Anleitung: ", "The manual: ") + manual + "\n";
}

// Prints the number as it comes. ODBC uses -1 for a count that is not available, so the caller
// decides beforehand what to do with that.
std::string RowCountMessage(long long rows) {
    return Say("Betroffene Zeilen: ", "Rows affected: ") + std::to_string(rows);
}

std::string SwallowingCommentMessage(std::string_view section, std::size_t line) {
    return Say("Sektion [", "Section [") + Printable(section) +
           Say("]: der Kommentar in ", "]: the comment in ") + statement::LineKey(line) +
           Say(" reicht ueber die folgenden Zeilen, die angehaengt wuerden: nicht ausgefuehrt; den "
               "Kommentar in die letzte Zeile setzen oder als /* */ schreiben",
               " runs over the lines joined after it: not run; put the comment in the last line "
               "or write it as /* */");
}

std::string OpenPieceMessage(std::string_view section, const statement::OpenPiece& open) {
    // The comment is the starting value, and the two tests below replace it for the other kinds; a
    // new PieceKind would be called a comment until it gets a test of its own. The German words
    // are in the accusative, because they follow "oeffnet".
    const char* what = Say("einen /*-Kommentar", "a /* comment");
    if (open.kind == statement::PieceKind::kQuotedIdentifier)
        what = Say("einen Namen in Anfuehrungszeichen", "a quoted identifier");
    // dollarQuote is read for strings alone; it tells the two ways to write a string apart, so
    // that the operator looks for the right closing mark.
    if (open.kind == statement::PieceKind::kString)
        what = open.dollarQuote ? Say("eine $-Zeichenkette", "a dollar-quoted string")
                                : Say("eine Zeichenkette", "a string literal");
    return Say("Sektion [", "Section [") + Printable(section) +
           "]: " + statement::LineKey(open.line) + Say(" oeffnet ", " opens ") + what +
           Say(" ohne Abschluss: nicht ausgefuehrt; in derselben Zeile schliessen",
               " that is never closed: not run; close it in the same line");
}

// statements is the number of statements in the text, not a line. RunLine passes it in
// finding.line.
std::string MarkersInBatchMessage(std::size_t statements) {
    return Say("Anweisung mit ", "Statement text with ") + std::to_string(statements) +
           Say(" Anweisungen und :parm-Markern: nicht gesendet; Marker nur in einer Anweisung je "
               "Sektion",
               " statements and :parm markers: not sent; markers only in a section of one "
               "statement");
}

// For ODBC a bare '?' is a marker as well. A text with two :parm markers and a '?' that came in
// through $parm has two values to bind while the driver counts three; running it would leave one
// without a value or shift the others.
std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted) {
    return Say("Anweisung: ", "Statement: ") + std::to_string(bound) +
           Say(" Marker zu binden, der Treiber sieht ", " markers to bind, the driver sees ") +
           std::to_string(driverCounted) +
           Say(": nicht ausgefuehrt (ein '?' im Text, etwa aus einem $parm-Wert?)",
               ": not run (a '?' in the text, from a $parm value perhaps?)");
}

// Once the statement is on its way, a broken connection proves nothing: the server may have
// finished it before the line went dead. So the text claims neither success nor failure, and it
// warns against simply repeating an update.
std::string LostConnectionMessage() {
    return Say(
        "Verbindung verloren, nachdem die Anweisung gesendet war: Ausgang unbekannt, "
        "vor einer Wiederholung in der Datenbank nachsehen",
        "Connection lost after the statement was sent: outcome unknown, look in the "
        "database before running it again");
}

// In a text of several statements the earlier ones may have taken effect before the stop came, so
// "not applied" would be a false promise.
std::string StoppedBatchMessage() {
    return Say(
        "Angehalten waehrend einer Anweisung aus mehreren Anweisungen: ein Teil kann "
        "ausgefuehrt sein, Ausgang unbekannt",
        "Stopped during a text of several statements: a part may have been applied, "
        "outcome unknown");
}

// setting and fix are printed as given, while where and logFile pass through Printable, since
// paths from the host may hold anything.
std::string DriverLoggingWarningLine(std::string_view setting, std::string_view where,
                                     std::string_view logFile, std::string_view fix) {
    if (logFile.empty())  // a driver not known here: what it writes is not known either
        return Say("Warnung: ", "Warning: ") + Printable(where) + ": " + std::string(setting) +
               Say(" schreibt Anweisungen, Werte und vielleicht das Passwort in Protokolldateien; "
                   "abschalten mit ",
                   " writes statements, values and perhaps the password to log files; turn it "
                   "off with ") +
               std::string(fix);
    // This wording states that the password is not in the file. A setting that does write it must
    // go to DriverLoggingPasswordLine instead, or the operator would be told the opposite of what
    // happens.
    return Say("Warnung: ", "Warning: ") + Printable(where) + ": " + std::string(setting) +
           Say(" schreibt, was eine Verbindung tut, nach ", " writes what a connection does to ") +
           Printable(logFile) +
           Say(" (ohne das Passwort); abschalten mit ", " (not the password); turn it off with ") +
           std::string(fix);
}

// Has no "Warning" in front, because here the connection is refused and not just commented on. It
// belongs before the connect: after that the password would already be in the log.
std::string DriverLoggingPasswordLine(std::string_view setting, std::string_view where,
                                      std::string_view logFile, std::string_view fix) {
    return Printable(where) + ": " + std::string(setting) +
           Say(" schreibt das Passwort nach ", " writes the password to ") + Printable(logFile) +
           Say(": nicht verbunden; abschalten mit ", ": not connected; turn it off with ") +
           std::string(fix);
}

// Looks at the record's own rule and then compares the value with each secret one. An empty value
// does not count as a match; otherwise an empty entry beside an empty password would show as the
// mask and hide from the operator that it is empty.
const char* ShownValue(const sysfile::ConnectionValues& values, sysfile::RecordId id) {
    const platform::SecretString& value = values.Value(id);
    bool secret = sysfile::Rule(id).secret;
    // A catch-all record may answer another lookup with the password.
    for (const sysfile::RecordRule& rule : sysfile::kRecordRules) {
        if (rule.secret && !value.Empty() && value.View() == values.Value(rule.id).View())
            secret = true;
    }
    // Gives out a pointer and no copy: either to the literal or into values, which must therefore
    // outlive its use.
    return secret ? kMask.data() : value.CStr();  // the literal is terminated
}

// Does not go through Say, so this line of the trace reads the same in either language. The line
// break in front sets it off from the output before it.
std::string TraceStatusLine(int status) {
    return "\n SQL-Fehler : " + std::to_string(status) + "\n";
}

// Written with fputs and without Say: the text is fixed, and no character of it is taken as a
// format.
void PrintBanner(std::FILE* out) {
    std::fputs(
        "\n"
        "******************************************************\n"
        "** Eigentuemer  : KORVALDEN-Projekt                 **\n"
        "** Projekt      : KORVALDEN                         **\n"
        "** Tool         : ZANDOREX                          **\n"
        "** Beschreibung : Ausfuehren einer SQL-UPDATE       **\n"
        "**                Anweisung                         **\n"
        "**                                                  **\n"
        "******************************************************\n"
        "\n",
        out);
}

// The banner and the usage stay German, byte for byte: callers may match them.
void PrintUsage(std::FILE* out) {
    std::fputs(
        "Befehlsformat: \n"
        "ZANDOREX.EXE Sektionsname INI-Dateiname n-Parameter  \n"
        "\n"
        "Sektionsname  = Name der Sektion in der Ini-Datei \n"
        "INI-Dateiname = Dateiname der Entschluesselten KORVALDEN-INI \n"
        "Parameter     = Schluesselwert \n"
        "\n"
        "Beispiel:\n"
        "ZANDOREX.EXE GETTERM .\\FILES\\KV.INI \"Parameter01\"\n . . ."
        "\n",
        out);
}

// Fixed German text like the usage, with an empty line after it.
std::string WrongArgumentCountLine() {
    return "Falsche Anzahl Parameter\n\n";
}

// Not a case for Say either: the wording is the same for both languages, and just the number
// changes.
std::string ConnectStatusLine(int status) {
    return "dbConnect_Status: " + std::to_string(status) + "\n";
}

// Answers when the option stands alone: argc 2 means the program's name and one argument. With
// more arguments the result is nullopt, and the caller goes on with its usual handling. help is a
// function and not a text, so a long help is built just when it is asked for.
std::optional<std::string> HelpOrVersion(int argc, const char* const* argv,
                                         std::string_view program, std::string (*help)()) {
    if (argc != 2) return std::nullopt;
    const std::string_view arg = argv[1];
    if (arg == "--help") return help();
    // The literals beside ZANDOREX_VERSION are glued to it at compile time, so it must be a macro
    // that expands to a string literal; a variable would not compile.
    if (arg == "--version") return std::string(program) + " " ZANDOREX_VERSION "\n";
    return std::nullopt;
}

std::string CheckUsage() {
    // The statement file as this host names it: .\ on Windows.
    const std::string statementFile =
        platform::LocalPath(statement::StatementFileName("<DB_SYSTEM>"));
    // The text is split in two where the file name goes in, so both languages have to break off at
    // the same place. The second half starts with the comma that follows the name.
    return Say("Aufruf: zandorex-check SEKTION SYSTEMDATEI [--connect] [PARAMETER...]\n"
               "\n"
               "Geht den Weg eines zandorex-Laufs bis vor das Senden: Schluessel, Systemdatei,\n"
               "die Anweisung der SEKTION in ",
               "Usage: zandorex-check SECTION SYSTEM-FILE [--connect] [PARM...]\n"
               "\n"
               "Goes the way of a zandorex run up to the send: the key, the system file,\n"
               "the statement of SECTION in ") +
           statementFile +
           Say(",\nmit den PARAMETERn wie beim Lauf (/D zaehlt nicht); mit --connect auch die\n"
               "Verbindung, und die Datenbank uebersetzt die Anweisung, ohne sie auszufuehren.\n"
               "Keine Anweisung laeuft. Eine Zeile je Pruefung, \"ok\" oder die Ursache.\n"
               "Status 0: alles ok; 1: falscher Aufruf; 2: eine Pruefung schlug fehl;\n"
               "124, 129, 130, 143: angehalten (Frist, Signal).\n",
               ",\nwith the PARMs as the run takes them (/D aside); with --connect the connection\n"
               "too, and the database compiles the statement without running it.\n"
               "No statement runs. One line per check, \"ok\" or the cause.\n"
               "Status 0: all ok; 1: wrong call; 2: a check failed;\n"
               "124, 129, 130, 143: stopped (deadline, signal).\n");
}

std::string SealUsage() {
    // Shows the default path, not the one set at the moment; the sentence around it names
    // ZANDOREX_KEY_FILE as the setting that goes before it.
    const std::string keyFile = platform::DefaultKeyFilePath();
    // Split around the path like CheckUsage: the first half ends inside an open parenthesis, and
    // the second half starts by closing it. A change to one language's break has to be made in the
    // other as well.
    return Say("Aufruf: zandorex-seal < Datei\n"
               "        zandorex-seal --rekey NEUE-SCHLUESSELDATEI SYSTEMDATEI\n"
               "        zandorex-seal --rekey NEUE-SCHLUESSELDATEI < alte-Systemdatei > neue\n"
               "\n"
               "Liest einen Klartext-Wert von der Standardeingabe, verschluesselt ihn mit dem\n"
               "Schluessel aus der Datei, die ZANDOREX_KEY_FILE nennt (sonst ",
               "Usage: zandorex-seal < file\n"
               "       zandorex-seal --rekey NEW-KEY-FILE SYSTEM-FILE\n"
               "       zandorex-seal --rekey NEW-KEY-FILE < old-system-file > new\n"
               "\n"
               "Reads one plain value from standard input, encrypts it with the key from the\n"
               "file that ZANDOREX_KEY_FILE names (else ") +
           keyFile +
           Say("),\n"
               "und gibt den Werttext fuer die Systemdatei auf der Standardausgabe aus.\n"
               "Ein Zeilenumbruch am Ende der Eingabe gehoert nicht zum Wert.\n"
               "Der Wert wird nie als Argument angenommen: dort waere er fuer andere sichtbar.\n"
               "Mit --rekey werden die Werte, die zandorex liest, vom bisherigen Schluessel auf\n"
               "den neuen umgeschluesselt, die SYSTEMDATEI an Ort und Stelle; alle anderen\n"
               "Bytes bleiben, wie sie sind.\n",
               "),\n"
               "and prints the value text for the system file on standard output.\n"
               "A line break at the end of the input is not part of the value.\n"
               "The value is never taken as an argument: there others could see it.\n"
               "With --rekey the values that zandorex reads are sealed again from the current\n"
               "key under the new one, SYSTEM-FILE in place; every other byte stays as it is.\n");
}

std::string UnreadableInputMessage() {
    return Say("Die Standardeingabe kann nicht gelesen werden", "Standard input cannot be read");
}

std::string UnwritableOutputMessage() {
    return Say("Die Ausgabe kann nicht geschrieben werden", "The output cannot be written");
}

// The limit stands here as words, unlike in ValueTooLargeMessage, which gets the number from its
// caller. Whoever changes the limit has to change both languages here too.
std::string SystemFileTooLargeMessage() {
    return Say("Die Systemdatei ist zu gross (mehr als 1 GiB)",
               "The system file is too large (more than 1 GiB)");
}

// The caller passes the limit that it applied, so the number in the line is the one that refused
// the value.
std::string ValueTooLargeMessage(std::size_t maxBytes) {
    return Say("Der Wert ist zu gross (mehr als ", "The value is too large (more than ") +
           std::to_string(maxBytes) + Say(" Bytes)", " bytes)");
}

// ShownValue hands values out as C strings, which end at the first NUL, so such a value would
// appear cut short.
std::string ValueHoldsNulMessage() {
    return Say("Der Wert enthaelt ein Null-Byte und kann nicht gespeichert werden",
               "The value holds a NUL byte and cannot be stored");
}

std::string ResealedMessage(std::size_t count) {
    return std::to_string(count) + Say(" Werte umgeschluesselt", " values resealed");
}

// count and lines describe the same values: how many were left alone, and where they stand, so
// that the operator can look at each. lines is ready text.
std::string UnchangedValuesMessage(std::size_t count, const std::string& lines) {
    return std::to_string(count) +
           Say(" Werte unveraendert (keine ganzen Hex-Bloecke), Zeilen ",
               " values unchanged (no whole hex blocks), lines ") +
           lines;
}

// Each case passes on the fields that its kind fills, so whoever makes a finding has to fill
// exactly those. keyFile and openPiece are read without a test: a finding of kind kKeyRefused or
// kOpenPiece must carry them. An empty result means that the run has nothing to print for this
// kind.
std::string RunLine(const Finding& finding) {
    const sysfile::RecordRule& rule = sysfile::Rule(finding.record);
    switch (finding.kind) {
        case FindingKind::kKeyRefused:
            return KeyMessage(*finding.keyFile);
        case FindingKind::kSystemFileUnreadable:
            return SystemFileMessage(finding.file, finding.error);
        case FindingKind::kSystemFileUtf16:
            return Utf16SystemFileMessage(finding.file);
        case FindingKind::kNoRecord:
            // The first cause of a run that then fails: the statement file or
            // the login that follows names a consequence.
            return NoRecordMessage(finding.file, rule.name);
        case FindingKind::kDataSourceNameTooLong:
            return DataSourceNameTooLongMessage(finding.value);
        case FindingKind::kValueTooLong:
            return DatabaseTooLongMessage(finding.file, finding.line);
        case FindingKind::kKeyDoesNotFit:
            return KeyDoesNotFitMessage(finding.file, rule.name, finding.line);
        case FindingKind::kLowerCaseHex:
            return LowerCaseHexMessage(finding.file, rule.name, finding.line);
        case FindingKind::kConnectFailed:
            // The count of tries is worth telling from the second one on. After that the presence
            // of a diagnostic decides between the driver's words and the line that says there were
            // none.
            if (finding.diagnostic && finding.tries > 1)
                return ConnectFailedAfterTriesMessage(finding.value, *finding.diagnostic,
                                                      finding.tries, finding.spent);
            return finding.diagnostic ? ConnectFailedMessage(finding.value, *finding.diagnostic)
                                      : ConnectRefusedMessage(finding.value);
        // For both statement kinds finding.value carries the value of DB_SYSTEM, which
        // StatementMessage quotes when it was refused for a / or a backslash.
        case FindingKind::kNoStatement:
            return StatementMessage(finding.statement, finding.section, finding.value);
        case FindingKind::kStatementRefused:
            return StatementMessage(finding.statement, finding.section, finding.value);
        case FindingKind::kSwallowingComment:
            return SwallowingCommentMessage(finding.section, finding.line);
        case FindingKind::kOpenPiece:
            return OpenPieceMessage(finding.section, *finding.openPiece);
        // finding.line is not a line for this kind but the number of statements in the text.
        case FindingKind::kMarkersInBatch:
            return MarkersInBatchMessage(finding.line);
        // The kinds from here on report a success or belong to the check, so a run gets the empty
        // text for them. They are listed instead of being put under a default, so that a compiler
        // can point out a new kind that nobody has sorted yet.
        case FindingKind::kVerdict:  // the run never asks for one
        case FindingKind::kParmWithoutValue:
        case FindingKind::kKeyRead:
        case FindingKind::kSystemFileRead:
        case FindingKind::kRecordRead:
        case FindingKind::kValueEmpty:
        case FindingKind::kKeyDoesNotFitFile:  // each line has said it
        case FindingKind::kConnected:
        case FindingKind::kStatementRead:
            break;
    }
    return {};
}

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    // The cast matters where char is signed: there 0xC3 would be negative and would fail the range
    // tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The ranges leave out bytes that cannot start a character: 0x80 to 0xBF only continue one,
    // 0xC0 and 0xC1 would be overlong forms, and from 0xF5 on the code would lie beyond U+10FFFF.
    // For these length stays 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Has to stand before the loop, because it keeps byte(i) inside the text. A character that is
    // cut off at the end counts as none.
    if (length == 0 || at + length > text.size()) return 0;
    // Each following byte must have the form 10xxxxxx. C3 BC passes, since BC & C0 is 80, and
    // gives 2; C3 28 fails, since 28 & C0 is 0, and gives 0.
    for (std::size_t i = at + 1; i < at + length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// A text as the check shows it: what a terminal cannot show, a control
// character or a byte that is no part of a UTF-8 character, as \xNN.
std::string Escaped(std::string_view text) {
    std::string shown;
    // The header has no step, since a pass moves on by a whole UTF-8 character or by one byte;
    // each path through the body has to advance at itself. The bytes 41 C3 BC FF 0A come out as A,
    // the two bytes of the umlaut unchanged, and then \xFF\x0A.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        // Plain ASCII skips the UTF-8 test. From 0x80 on, 0 means that no whole character starts
        // here, and the byte goes to the hex branch.
        const std::size_t sequence = c >= 0x80 ? Utf8SequenceAt(text, at) : 0;
        if (sequence != 0) {
            shown.append(text.substr(at, sequence));
            at += sequence;
            continue;
        }
        // The test against 0x80 keeps a stray high byte out of this branch, whatever
        // IsControlCharacter says about it.
        if (c < 0x80 && !sysfile::IsControlCharacter(text[at])) {
            shown.push_back(text[at]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown.append(hex);
        }
        // One byte on even after a broken sequence, so that the byte behind it is looked at afresh
        // and may itself start a character.
        ++at;
    }
    return shown;
}

// What Quoted is to the run, with Escaped in place of Printable: the operator sees which byte is
// in the way and not just that there is one.
std::string CheckQuoted(std::string_view text) {
    return "'" + Escaped(text) + "'";
}

}  // namespace

// CheckLine has no words of its own for this kind, so the run and the check both print this line.
std::string LowerCaseHexMessage(const std::string& path, std::string_view name, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) + " (" + std::string(name) +
           Say("): der Wert steht in Hex mit Kleinbuchstaben, die zandorex-seal nie schreibt: "
               "den Wert neu versiegeln",
               "): the value is hex in lower-case letters, which zandorex-seal never writes: "
               "seal the value again");
}

// Speaks for the whole file, where KeyDoesNotFitMessage speaks for one line. The check uses it in
// place of the single lines; lines is ready text.
std::string KeyDoesNotFitFileMessage(const std::string& path, const std::string& lines) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(": der Schluessel passt nicht zu ihr (Zeilen ",
               ": the key does not fit it (lines ") +
           lines +
           Say("): ihre Werte wurden mit einem anderen versiegelt; keiner wird verwendet",
               "): its values were sealed with another one; none is used");
}

// No failure of the statement: the line says what the check could not do and how to call it so
// that it can.
std::string ParmWithoutValueLine(std::string_view placeholder) {
    // placeholder: "$parm01" or ":parm01".
    return Say("Anweisung: nicht von der Datenbank geprueft: ",
               "Statement: not checked by the database: ") +
           std::string(placeholder) +
           Say(" hat keinen Wert; die Pruefung mit den Parametern des Laufs aufrufen",
               " has no value; call the check with the run's arguments");
}

// Goes through two enums in turn. kCheckedOk and kRefused return from the first switch;
// kNotCheckable goes on to the second, which gives the reason. Reasons without words of their own
// share the general line at the end. markers is the number of values the run would bind and is
// used for a marker mismatch alone.
std::string VerdictLine(const db::Verdict& verdict, std::size_t markers) {
    switch (verdict.kind) {
        case db::VerdictKind::kCheckedOk:
            return Say("Anweisung: von der Datenbank uebersetzt, nichts ausgefuehrt: ok",
                       "Statement: compiled by the database, nothing run: ok");
        case db::VerdictKind::kRefused:
            // Asked before the diagnostic, so the two counts win when both are there: they tell
            // the operator where to look, in a $parm value.
            if (verdict.driverMarkers) return MarkerCountMessage(markers, *verdict.driverMarkers);
            if (verdict.diagnostic)
                return Say("Anweisung: die Datenbank lehnt sie ab: ",
                           "Statement: the database refuses it: ") +
                       DiagnosticLine(*verdict.diagnostic);
            return Say("Anweisung: die Datenbank lehnt sie ab, der Treiber nannte keinen Grund",
                       "Statement: the database refuses it, the driver gave no reason");
        case db::VerdictKind::kNotCheckable:
            break;
    }
    switch (verdict.unchecked) {
        case db::Unchecked::kDefinition:
            return Say(
                "Anweisung: keine Abfrage und keine Datenaenderung; die Datenbank prueft sie "
                "erst, wenn sie laeuft",
                "Statement: neither a query nor a data change; the database checks it only "
                "when it runs");
        case db::Unchecked::kBatch:
            return Say(
                "Anweisung: mehrere Anweisungen; die Datenbank prueft sie erst, wenn sie "
                "laufen",
                "Statement: several statements; the database checks them only when they "
                "run");
        case db::Unchecked::kNothing:
        case db::Unchecked::kDatabase:
            break;
    }
    return Say("Anweisung: diese Datenbank prueft eine Anweisung erst, wenn sie laeuft",
               "Statement: this database checks a statement only when it runs");
}

std::string CheckLine(const Finding& finding) {
    const sysfile::RecordRule& rule = sysfile::Rule(finding.record);
    const std::string record(rule.name);
    // Built ahead for the cases that need it. For kinds where finding.line is a count and not a
    // line, this text is not used.
    const std::string line = Say("Zeile ", "line ") + std::to_string(finding.line);
    const std::string connection = Say("Verbindung ", "Connection ") + CheckQuoted(finding.value);
    switch (finding.kind) {
        case FindingKind::kKeyRead:
            return Say("Schluesseldatei ", "Key file ") + CheckQuoted(finding.file) + ": ok";
        case FindingKind::kSystemFileRead:
            return Say("Systemdatei ", "System file ") + CheckQuoted(finding.file) + ": ok";
        case FindingKind::kNoRecord:
            return record + Say(": kein Satz in der Systemdatei", ": no record in the system file");
        case FindingKind::kValueEmpty:
            return record + ": " + line + Say(": Wert leer", ": value empty");
        case FindingKind::kKeyDoesNotFit:
            return {};  // kKeyDoesNotFitFile names them all
        // For this kind finding.value holds the list of line numbers as ready text, not a value
        // from the file.
        case FindingKind::kKeyDoesNotFitFile:
            return KeyDoesNotFitFileMessage(finding.file, finding.value);
        case FindingKind::kRecordRead: {
            std::string text = record + ": ok, " + line;
            // A key other than the record's own name means that another entry answered the lookup.
            // The operator has to learn that, because this entry would answer for other records as
            // well.
            if (finding.key != rule.name) {
                text += Say(" (Schluessel ", " (key ") + CheckQuoted(finding.key) +
                        Say(": leere Sektion oder Nummer 0, nimmt jede Suche an)",
                            ": empty section or number 0, answers every lookup)");
            }
            text += ": " + CheckQuoted(finding.value);
            // An empty value is no failure, so "ok" stays at the front; the warning is added just
            // for records whose rule asks for it.
            if (finding.value.empty() && rule.warnedWhenEmpty)
                text += Say(" (Warnung: leer)", " (warning: empty)");
            return text;
        }
        case FindingKind::kConnected:
            return connection + ": ok";
        // The order matters: without a diagnostic there is nothing to quote, so that case leaves
        // first. With three tries the line reads "Connection 'X' after 3 tries over 2.5 s: " and
        // then the diagnostic; a single try is not counted out.
        case FindingKind::kConnectFailed:
            if (!finding.diagnostic) return connection + Say(": abgelehnt", ": refused");
            if (finding.tries > 1)
                return connection + Tries(finding.tries, finding.spent) + ": " +
                       DiagnosticLine(*finding.diagnostic);
            return connection + ": " + DiagnosticLine(*finding.diagnostic);
        // finding.line is the number of markers for this kind. The verdict is read without a test,
        // so the finding must carry one.
        case FindingKind::kVerdict:
            return VerdictLine(*finding.verdict, finding.line);
        case FindingKind::kParmWithoutValue:
            return ParmWithoutValueLine(finding.value);
        // Shows the whole statement as it was put together, with \xNN for what a terminal cannot
        // show. statement.text must be set for this kind, as it is read without a test.
        case FindingKind::kStatementRead:
            return Say("Anweisung: ok, ", "Statement: ok, ") + CheckQuoted(finding.statement.path) +
                   " [" + Escaped(finding.section) + "]: " + CheckQuoted(*finding.statement.text);
        // These kinds read the same in a run and in the check, so they leave the switch for
        // RunLine, which has a line for each of them. A new kind added here needs its line there
        // too, or the check would get an empty text.
        case FindingKind::kKeyRefused:
        case FindingKind::kSystemFileUnreadable:
        case FindingKind::kSystemFileUtf16:
        case FindingKind::kValueTooLong:
        case FindingKind::kDataSourceNameTooLong:
        case FindingKind::kLowerCaseHex:
        case FindingKind::kNoStatement:
        case FindingKind::kStatementRefused:
        case FindingKind::kSwallowingComment:
        case FindingKind::kOpenPiece:
        case FindingKind::kMarkersInBatch:
            break;
    }
    return RunLine(finding);
}

}  // namespace app
