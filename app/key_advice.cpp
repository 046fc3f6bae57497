/*
 * Turns the result of a key file check into one message that names the cause and, for most causes,
 * the remedy. KeyMessage is the entry: it switches on the problem, words the simple cases itself
 * and hands group write access, an empty file, a quoted setting and a refused access list to
 * functions of their own. For access lists, KeyAclMessage describes the entry at fault with the
 * letters of IcaclsRights and ends with a command from IcaclsCommand that fits the same verdict.
 * The code only builds text: the facts come in with the KeyFile, and the commands are there for
 * the operator to run.
 */
#include "app/key_advice.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/language.h"
#include "platform/system.h"

namespace app {
namespace {

// A negative number stands for a user id that is not known and gives an empty text, so the
// sentence around it still reads well. 1000 gives " (uid 1000)", and 0, which is root, is shown as
// well. The blank in front is part of the result.
std::string Uid(std::int64_t user) {
    return user < 0 ? std::string() : " (uid " + std::to_string(user) + ")";
}

// Pads to at least four digits, as chmod modes are usually written: 0640 comes out as "0640",
// 04755 as "4755". A 32-bit value has at most 11 octal digits, so 16 characters hold it with its
// end mark.
std::string Octal(std::uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The permissions that others hold, in words: "lesen und schreiben".
std::string OthersMay(std::uint32_t mode) {
    // Only the last octal digit of the mode counts, the rights of others. 0646 gives "read and
    // write", 0647 "read, write and execute", and 0640 an empty text.
    std::vector<std::string> may;
    if ((mode & 04) != 0) may.emplace_back(Say("lesen", "read"));
    if ((mode & 02) != 0) may.emplace_back(Say("schreiben", "write"));
    if ((mode & 01) != 0) may.emplace_back(Say("ausführen", "execute"));
    std::string words;
    for (std::size_t i = 0; i < may.size(); ++i) {
        // The word before the last entry is "and", before earlier ones a comma. The first entry
        // gets neither, so a single right stands alone.
        if (i > 0) words += i + 1 == may.size() ? Say(" und ", " and ") : ", ";
        words += may[i];
    }
    return words;
}

// The names carry their article because KeyMessage sets them after "is not a regular file but".
// Kinds without a name of their own leave the switch and share the general phrase at the end.
std::string KindName(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::kDirectory:
            return Say("ein Verzeichnis", "a directory");
        case platform::FileKind::kFifo:
            return Say("eine FIFO (benannte Pipe)", "a FIFO (named pipe)");
        case platform::FileKind::kDevice:
            return Say("eine Gerätedatei", "a device");
        case platform::FileKind::kSocket:
            return Say("ein Socket", "a socket");
        case platform::FileKind::kRegular:
        case platform::FileKind::kOther:
            break;
    }
    return Say("eine Sonderdatei", "a special file");
}

// Why a group keeps the caller out, and how the account gets in.
std::string GroupAdvice(const platform::GroupBarrier& barrier) {
    const std::string group = Quoted(barrier.group);
    // Starts with a semicolon because KeyMessage appends it to the system's reason. The barrier is
    // either a folder on the way, which is named since the operator cannot guess which one, or the
    // key file itself, which the message has named already.
    std::string text =
        barrier.folder
            ? Say("; der Ordner ", "; the folder ") + Quoted(barrier.path) +
                  Say(" auf dem Weg lässt nur seine Gruppe ", " on its way lets only its group ") +
                  group + Say(" ein", " in")
            : Say("; ihre Gruppe ", "; its group ") + group +
                  Say(" darf sie lesen", " may read it");
    // The account appears in the sentence and again in the usermod command, both times in its
    // printable form.
    const std::string account = Printable(barrier.account);
    // The account database and the running process can disagree: a process keeps the groups it got
    // at login. Running usermod again would change nothing here, so the advice is a new login or a
    // restart of the service.
    if (barrier.accountInGroup)
        return text + Say(", und das Konto ", ", and the account ") + account +
               Say(" ist in ihr, dieser Prozess aber nicht: Gruppen gelten ab der nächsten "
                   "Anmeldung; neu anmelden oder den Dienst neu starten",
                   " is in it, but this process is not: groups take effect at the next login; "
                   "log in again or restart the service");
    // The -a in the command matters: with -G alone, usermod would replace the account's other
    // supplementary groups instead of adding this one. The new login is needed even after the
    // command, for the reason given above.
    return text + Say(", und das Konto ", ", and the account ") + account +
           Say(" ist nicht in ihr: es aufnehmen (usermod -aG ",
               " is not in it: add it (usermod -aG ") +
           Printable(barrier.group) + " " + account +
           Say(") und neu anmelden", ") and log in again");
}

}  // namespace

// Returns one sentence without a line break at its end, or an empty text when there is no problem.
// The fields read depend on the problem: systemError for a failed access, mode for open rights,
// owner and user for a wrong owner, acl for a refused list.
std::string KeyMessage(const sysfile::KeyFile& keyFile) {
    const std::string shown = Say("Schlüsseldatei '", "Key file '") + Printable(keyFile.path) + "'";
    // Advice for both layouts: the caller's own 0600 file, or root:group 0640 for many.
    const std::string layouts =
        Say("sie muss dem aufrufenden Konto gehören (Rechte 0600) oder root und der Gruppe der "
            "Aufrufer (root:Gruppe, Rechte 0640)",
            "it must belong to the calling account (mode 0600) or to root and the callers' "
            "group (root:group, mode 0640)");
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // problem that has no text yet.
    switch (keyFile.problem) {
        case sysfile::KeyProblem::kNone:
            break;
        case sysfile::KeyProblem::kMissing:
            return shown + Say(" fehlt: ", " is missing: ") + Reason(keyFile.systemError) +
                   Say("; die Datei anlegen oder ZANDOREX_KEY_FILE auf sie setzen",
                       "; create it or set ZANDOREX_KEY_FILE to it");
        case sysfile::KeyProblem::kUnreadable:
            // Where access lists rule, mode numbers and groups would be no help, so the remedy is
            // an icacls command. The verdict is left at its defaults because no single entry has
            // been found at fault.
            if (platform::FileAccessByAcl())
                return shown +
                       Say(" ist für dieses Konto nicht lesbar: ",
                           " cannot be read by this account: ") +
                       Reason(keyFile.systemError) +
                       Say("; dem Konto Lesen erlauben, allen anderen nichts: ",
                           "; let the account read it and nobody else: ") +
                       IcaclsCommand(keyFile.path, {});
            // When the check found the group that keeps the caller out, the advice is about that
            // group. Otherwise the general rule on owner and mode follows. Both begin with a
            // semicolon, so the sentence goes on in the same way.
            return shown + Say(" ist für diesen Benutzer", " cannot be read by this user") +
                   Uid(keyFile.user) + Say(" nicht lesbar: ", ": ") + Reason(keyFile.systemError) +
                   (keyFile.barrier ? GroupAdvice(*keyFile.barrier) : "; " + layouts);
        case sysfile::KeyProblem::kNotRegular:
            // On Windows a directory is called a folder, and the sentence is shorter. Other kinds
            // there, and all kinds on other hosts, take the general sentence with KindName.
            if (platform::StopsAreConsoleEvents() && keyFile.kind == platform::FileKind::kDirectory)
                return shown + Say(" ist ein Ordner, keine Datei: der Schlüssel muss in einer "
                                   "Datei stehen",
                                   " is a folder, not a file: the key must stand in a file");
            return shown +
                   Say(" ist keine gewöhnliche Datei, sondern ", " is not a regular file but ") +
                   KindName(keyFile.kind) +
                   Say(": der Schlüssel muss in einer gewöhnlichen Datei stehen",
                       ": the key must stand in a regular file");
        case sysfile::KeyProblem::kTooLarge:
            // The limit is printed from the constant itself, so the message follows a change of
            // it.
            return shown + Say(" ist zu groß (mehr als ", " is too large (more than ") +
                   std::to_string(sysfile::kMaxKeyFileBytes) + Say(" Bytes)", " bytes)");
        case sysfile::KeyProblem::kOpenToOthers:
            // With mode 0644 this reads "mode 0644: others may read". The command o-rwx clears
            // only the last digit and so suits both layouts: 0644 becomes 0640 and 0604 becomes
            // 0600.
            return shown + Say(" ist zu offen: Rechte ", " is too open: mode ") +
                   Octal(keyFile.mode) + Say(": andere dürfen ", ": others may ") +
                   OthersMay(keyFile.mode) +
                   Say("; anderen jedes Recht nehmen (chmod o-rwx): 0600 für ein Konto, 0640 für "
                       "root:Gruppe",
                       "; take every right from others (chmod o-rwx): 0600 for one account, 0640 "
                       "for root:group");
        case sysfile::KeyProblem::kWrongOwner:
            // The owner is printed as a bare number, while the caller's own id goes through Uid
            // and drops out when it is not known.
            return shown + Say(" gehört uid ", " belongs to uid ") + std::to_string(keyFile.owner) +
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
        case sysfile::KeyProblem::kUtf8Bom:
            return shown +
                   Say(" beginnt mit einer UTF-8-Byte-Order-Mark (EF BB BF), die Teil des "
                       "Schlüssels würde: die Datei ohne sie speichern (im Editor: UTF-8, nicht "
                       "\"UTF-8 mit BOM\")",
                       " begins with a UTF-8 byte order mark (EF BB BF), which would become part "
                       "of the key: save the file without it (in Notepad: UTF-8, not \"UTF-8 "
                       "with BOM\")");
        case sysfile::KeyProblem::kUtf16:
            return shown +
                   Say(" ist in UTF-16 gespeichert (im Editor \"Unicode\" oder \"UTF-16 LE\"), "
                       "dessen Null-Bytes Teil des Schlüssels würden: die Datei als UTF-8 oder "
                       "ANSI speichern",
                       " is saved in UTF-16 (in Notepad \"Unicode\" or \"UTF-16 LE\"), whose zero "
                       "bytes would become part of the key: save the file as UTF-8 or ANSI");
    }
    // Reached for kNone, as each other case returns its own text. An empty result therefore means
    // that there is nothing to report.
    return {};
}

// The command takes the write right from the group and every right from others in one step, so a
// mode with both faults needs no second round: 0666 and 0660 both become 0640. The group keeps
// reading, which the layout with root and a group relies on.
std::string KeyGroupWritesMessage(const sysfile::KeyFile& keyFile) {
    return Say("Schlüsseldatei '", "Key file '") + Printable(keyFile.path) +
           Say("' ist zu offen: Rechte ", "' is too open: mode ") + Octal(keyFile.mode) +
           Say(": die Gruppe darf sie schreiben und so einen eigenen Schlüssel unterschieben; "
               "beheben mit: chmod g-w,o-rwx '",
               ": the group may write it and so swap in a key of its own; fix with: chmod "
               "g-w,o-rwx '") +
           Printable(keyFile.path) +
           Say("' (0640 für root:Gruppe, 0600 für ein Konto)",
               "' (0640 for root:group, 0600 for one account)");
}

std::string KeyEmptyMessage(const sysfile::KeyFile& keyFile) {
    // Either recipe writes plain text that the other checks accept. WriteAllText stores UTF-8
    // without a byte order mark, whereas a redirect in Windows PowerShell would store UTF-16. The
    // shell recipe runs in a subshell, so umask 077 ends with it, and a file it creates gets mode
    // 0600. The 32 bytes become 44 Base64 characters.
    const std::string path = Printable(keyFile.path);
    // The recipes of the operator's guides: 32 random bytes in Base64.
    const std::string make =
        platform::FileAccessByAcl()
            ? "powershell -Command \"$b = New-Object byte[] 32; "
              "[Security.Cryptography.RandomNumberGenerator]::Create().GetBytes($b); "
              "[IO.File]::WriteAllText('" +
                  path + "', [Convert]::ToBase64String($b))\""
            : "(umask 077 && head -c 32 /dev/urandom | base64 > '" + path + "')";
    return Say("Schlüsseldatei '", "Key file '") + path +
           Say("' ist leer (nach dem Zeilenumbruch am Ende): jeder kennt diesen Schlüssel; "
               "einen erzeugen, etwa mit: ",
               "' is empty (after its trailing line break): anyone knows that key; make one, "
               "e.g. with: ") +
           make;
}

std::string KeyQuotedSettingMessage(const sysfile::KeyFile& keyFile) {
    // For this problem path holds the setting as it was given, quotes included, and not a usable
    // file name.
    const std::string& quoted = keyFile.path;
    // Cuts the first and the last character: from "C:\kv.key" with its quotes, 11 characters, the
    // 9 between them stay. The value must have at least the two quotes, since substr throws for an
    // empty string and the length would wrap around for a single character.
    const std::string path = Printable(quoted.substr(1, quoted.size() - 2));
    // Shows the setting with its quotes first and without them at the end, so the difference can
    // be seen. The word "set" is put in front only where access lists rule, as it is the command
    // of cmd.
    return Say("Einstellung ZANDOREX_KEY_FILE=", "Setting ZANDOREX_KEY_FILE=") + Printable(quoted) +
           Say(": die Anführungszeichen gehören zur Einstellung (cmd behält sie); ohne sie "
               "setzen: ",
               ": the quotes are part of the setting (cmd keeps them); set it without them: ") +
           (platform::FileAccessByAcl() ? "set " : "") + "ZANDOREX_KEY_FILE=" + path;
}

// Builds one icacls call for the operator to paste into cmd, which fills in %USERNAME%. The
// verdict decides its form, so it should be the one the message describes; otherwise cause and
// remedy would not match.
std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict) {
    // SIDs rather than names: "Administrators" is "Administratoren" on a German Windows.
    const std::string file = "icacls \"" + Printable(path) + "\"";
    // A wrong owner is put right by this option alone. It leaves the access list as it is, so the
    // grants below are not part of the command.
    if (verdict.problem == platform::KeyAclProblem::kForeignOwner)
        return file + " /setowner \"%USERNAME%\"";
    // /inheritance:r drops the inherited entries, and /grant:r replaces earlier explicit grants of
    // the listed accounts instead of adding to them. The caller gets read access, SYSTEM and the
    // Administrators full access. The star tells icacls that a SID follows. The command ends
    // inside the grant list on purpose: the entry that may be appended for another account, "
    // *SID:R", counts as one more grant only because it comes directly after.
    std::string command = file + " /inheritance:r /grant:r \"%USERNAME%:R\" *" +
                          std::string(platform::kSystemSid) + ":F *" +
                          std::string(platform::kAdministratorsSid) + ":F";
    // A broad group loses every right; a named one keeps reading, as a group at 0640.
    if (verdict.problem == platform::KeyAclProblem::kBroadGroup)
        command += " /remove *" + Printable(verdict.sid);
    else if (verdict.problem == platform::KeyAclProblem::kChangeableByOther)
        command += " *" + Printable(verdict.sid) + ":R";
    // The remaining problems, such as a NULL DACL or an unreadable SID, name no account to treat,
    // so they get the command without an addition.
    return command;
}

// Works on two values: mask stays as given and tells which sets are complete, while left loses the
// bits already named. Complete sets are taken first, single rights next, and what remains is
// printed as a number. A mask of kRead and kFileWriteData gives "(R,WD)", and an empty mask gives
// "()".
std::string IcaclsRights(std::uint32_t mask) {
    // icacls's own letters: a whole set first (F, M, RX, R, W, D), then the
    // specific rights that no set took, in icacls's order.
    struct Letters {
        // May hold one bit or several. In the table of sets all of them must be present; in the
        // table of single rights each row has one.
        std::uint32_t bits;
        const char* name;
    };
    using namespace platform;
    constexpr std::uint32_t kRead =
        kSynchronize | kReadControl | kFileReadAttributes | kFileReadEa | kFileReadData;
    constexpr std::uint32_t kReadExecute = kRead | kFileExecute;
    // Shares kSynchronize with kRead but does not include kReadControl. A mask of kWrite and
    // kReadControl therefore comes out as "(W,RC)".
    constexpr std::uint32_t kWrite =
        kSynchronize | kFileWriteAttributes | kFileWriteEa | kFileAppendData | kFileWriteData;
    constexpr std::uint32_t kModify = kReadExecute | kWrite | kDelete;
    constexpr std::uint32_t kFull = kModify | kWriteDac | kWriteOwner | kFileDeleteChild;
    // The order from wide to narrow is needed. With R ahead of RX, a mask of kReadExecute would
    // give "R,RX", because the execute bit would still be left when RX has its turn.
    static constexpr Letters kWhole[] = {
        {kFull, "F"}, {kModify, "M"}, {kReadExecute, "RX"},
        {kRead, "R"}, {kWrite, "W"},  {kDelete, "D"},
    };
    // kDelete has no row here because D in the table above is a set of one bit: whenever the bit
    // is present, F, M or D has already taken it.
    static constexpr Letters kSpecific[] = {
        {kReadControl, "RC"},         {kWriteDac, "WDAC"},           {kWriteOwner, "WO"},
        {kSynchronize, "S"},          {kAccessSystemSecurity, "AS"}, {kMaximumAllowed, "MA"},
        {kGenericRead, "GR"},         {kGenericWrite, "GW"},         {kGenericExecute, "GE"},
        {kGenericAll, "GA"},          {kFileReadData, "RD"},         {kFileWriteData, "WD"},
        {kFileAppendData, "AD"},      {kFileReadEa, "REA"},          {kFileWriteEa, "WEA"},
        {kFileExecute, "X"},          {kFileDeleteChild, "DC"},      {kFileReadAttributes, "RA"},
        {kFileWriteAttributes, "WA"},
    };
    std::vector<std::string> names;
    std::uint32_t left = mask;
    // Completeness is tested against mask and not against left, because sets overlap. For kRead
    // with kWrite, R takes kSynchronize out of left, yet W must still count as complete; the
    // result is "(R,W)".
    for (const Letters& set : kWhole) {
        // A set within one taken already (R in RX, RX in M) says nothing more.
        if ((mask & set.bits) != set.bits || (left & set.bits) == 0) continue;
        names.emplace_back(set.name);
        left &= ~set.bits;
    }
    for (const Letters& one : kSpecific) {
        if ((left & one.bits) == 0) continue;
        names.emplace_back(one.name);
        left &= ~one.bits;
    }
    std::string text = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ',';
        text += names[i];
    }
    // Bits that neither table knows are shown as one hexadecimal number, so no right is dropped
    // from the message: a leftover 0x200 prints as 0x00000200. These ten characters and the end
    // mark fit the buffer.
    if (left != 0) {
        char rest[16];
        std::snprintf(rest, sizeof rest, "0x%08lx", static_cast<unsigned long>(left));
        if (!names.empty()) text += ',';
        text += rest;
    }
    return text += ')';
}

// Puts together three parts: the file, what is wrong with it, and the command against it. Only the
// middle part is chosen in the switch; the command gets the same verdict and makes its own choice.
std::string KeyAclMessage(const sysfile::KeyFile& keyFile) {
    const platform::KeyAclVerdict& acl = keyFile.acl;
    const std::string shown = Say("Schlüsseldatei '", "Key file '") + Printable(keyFile.path) + "'";
    // Worked out before the switch because several cases use it. The text brings its own brackets,
    // so "has rights " can be followed by it directly.
    const std::string mask = IcaclsRights(acl.mask);
    std::string what;
    switch (acl.problem) {
        // Has to return here: leaving the switch would add a remedy to a file that has no problem.
        case platform::KeyAclProblem::kNone:
            return {};
        case platform::KeyAclProblem::kNullDacl:
            what = Say(" ist zu offen: keine Zugriffsliste (NULL-DACL), jedes Konto darf alles",
                       " is too open: no access list (NULL DACL), every account may do anything");
            break;
        case platform::KeyAclProblem::kBroadGroup:
            // The verdict also covers SIDs for which no group name is known. The message then
            // shows the bare SID and avoids calling it a group.
            if (platform::BroadGroupName(acl.sid).empty()) {
                what = Say(" ist zu offen: ", " is too open: ") + Printable(acl.sid) +
                       Say(" ist kein einzelnes bekanntes Konto und hat Rechte ",
                           " is no single known account and has rights ") +
                       mask;
                break;
            }
            // Gives the name and the SID: the name is for reading, and the SID is what the /remove
            // at the end of the command uses.
            what = Say(" ist zu offen: die Gruppe ", " is too open: the group ") +
                   std::string(platform::BroadGroupName(acl.sid)) + " (" + Printable(acl.sid) +
                   Say(") hat Rechte ", ") has rights ") + mask;
            break;
        case platform::KeyAclProblem::kUnreadableSid:
            // There is no SID to show, so the rights are the only detail that helps to find the
            // entry in the list.
            what = std::string(Say(" ist zu offen: ein Eintrag, dessen SID nicht lesbar ist, hat "
                                   "Rechte ",
                                   " is too open: an entry whose SID cannot be read has rights ")) +
                   mask;
            break;
        case platform::KeyAclProblem::kChangeableByOther:
            what = Say(" ist zu offen: das Konto ", " is too open: the account ") +
                   Printable(acl.sid) +
                   Say(" darf sie ändern (Rechte ", " may change it (rights ") + mask + ")";
            break;
        case platform::KeyAclProblem::kForeignOwner:
            // The owner is judged apart from the entries, so no rights are named. IcaclsCommand
            // answers this case with /setowner.
            what = Say(" gehört ", " belongs to ") + Printable(acl.sid) +
                   Say(", weder diesem Konto noch SYSTEM noch den Administratoren",
                       ", neither to this account nor to SYSTEM nor to the Administrators");
            break;
        case platform::KeyAclProblem::kUnreadable:
            // Nothing is known about the list here, so the system's own error text takes the place
            // of an account and its rights.
            what = Say(": Besitzer und Zugriffsliste nicht lesbar: ",
                       ": owner and access list cannot be read: ") +
                   platform::SystemErrorText(static_cast<int>(acl.systemError));
            break;
    }
    return shown + what + Say("; beheben mit: ", "; fix with: ") + IcaclsCommand(keyFile.path, acl);
}

}  // namespace app
