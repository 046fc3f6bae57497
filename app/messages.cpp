#include "app/messages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/cmdline.h"
#include "app/status.h"
#include "platform/system.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

Language& Chosen() {
    static Language language =
        platform::UserSpeaksGerman() ? Language::kGerman : Language::kEnglish;
    return language;
}

}  // namespace

void ChooseLanguage(Language language) {
    Chosen() = language;
}

const char* Say(const char* german, const char* english) {
    return Chosen() == Language::kGerman ? german : english;
}

namespace {

// The system's reason; 0 only comes from a file that opened but is no
// regular file (a directory, a FIFO, a device).
std::string Reason(int error) {
    if (error == 0) return Say("keine gewoehnliche Datei", "not a regular file");
    return std::strerror(error);
}

std::string Quoted(std::string_view text) {
    return "'" + Printable(text) + "'";
}

std::string Uid(std::int64_t user) {
    return user < 0 ? std::string() : " (uid " + std::to_string(user) + ")";
}

std::string Octal(std::uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The permissions that others hold, in words: "lesen und schreiben".
std::string OthersMay(std::uint32_t mode) {
    std::vector<std::string> may;
    if ((mode & 04) != 0) may.emplace_back(Say("lesen", "read"));
    if ((mode & 02) != 0) may.emplace_back(Say("schreiben", "write"));
    if ((mode & 01) != 0) may.emplace_back(Say("ausfuehren", "execute"));
    std::string words;
    for (std::size_t i = 0; i < may.size(); ++i) {
        if (i > 0) words += i + 1 == may.size() ? Say(" und ", " and ") : ", ";
        words += may[i];
    }
    return words;
}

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
        case platform::FileKind::kRegular:
        case platform::FileKind::kOther:
            break;
    }
    return Say("eine Sonderdatei", "a special file");
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (sysfile::IsControlCharacter(c)) c = '?';
    }
    return s;
}

std::string KeyMessage(const sysfile::KeyFile& keyFile) {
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
            return shown + Say(" fehlt: ", " is missing: ") + std::strerror(keyFile.systemError) +
                   Say("; die Datei anlegen oder ZANDOREX_KEY_FILE auf sie setzen",
                       "; create it or set ZANDOREX_KEY_FILE to it");
        case sysfile::KeyProblem::kUnreadable:
            if (platform::FileAccessByAcl())
                return shown +
                       Say(" ist fuer dieses Konto nicht lesbar: ",
                           " cannot be read by this account: ") +
                       std::strerror(keyFile.systemError) +
                       Say("; dem Konto Lesen erlauben, allen anderen nichts: ",
                           "; let the account read it and nobody else: ") +
                       IcaclsCommand(keyFile.path, {});
            return shown + Say(" ist fuer diesen Benutzer", " cannot be read by this user") +
                   Uid(keyFile.user) + Say(" nicht lesbar: ", ": ") +
                   std::strerror(keyFile.systemError) + "; " + layouts;
        case sysfile::KeyProblem::kNotRegular:
            return shown +
                   Say(" ist keine gewoehnliche Datei, sondern ", " is not a regular file but ") +
                   KindName(keyFile.kind) +
                   Say(": der Schluessel muss in einer gewoehnlichen Datei stehen",
                       ": the key must stand in a regular file");
        case sysfile::KeyProblem::kTooLarge:
            return shown + Say(" ist zu gross (mehr als ", " is too large (more than ") +
                   std::to_string(sysfile::kMaxKeyFileBytes) + Say(" Bytes)", " bytes)");
        case sysfile::KeyProblem::kOpenToOthers:
            return shown + Say(" ist zu offen: Rechte ", " is too open: mode ") +
                   Octal(keyFile.mode) + Say(": andere duerfen ", ": others may ") +
                   OthersMay(keyFile.mode) +
                   Say("; anderen jedes Recht nehmen (chmod o-rwx): 0600 fuer ein Konto, 0640 fuer "
                       "root:Gruppe",
                       "; take every right from others (chmod o-rwx): 0600 for one account, 0640 "
                       "for root:group");
        case sysfile::KeyProblem::kWrongOwner:
            return shown + Say(" gehoert uid ", " belongs to uid ") +
                   std::to_string(keyFile.owner) +
                   Say(", weder diesem Benutzer", ", neither to this user") + Uid(keyFile.user) +
                   Say(" noch root: ", " nor to root: ") + layouts;
        case sysfile::KeyProblem::kAclRefused:
            return KeyAclMessage(keyFile);
    }
    return {};
}

std::string IcaclsCommand(const std::string& path, const platform::KeyAclVerdict& verdict) {
    // SIDs rather than names: "Administrators" is "Administratoren" on a German Windows.
    const std::string file = "icacls \"" + Printable(path) + "\"";
    if (verdict.problem == platform::KeyAclProblem::kForeignOwner)
        return file + " /setowner \"%USERNAME%\"";
    std::string command =
        file + " /inheritance:r /grant:r \"%USERNAME%:R\" *S-1-5-18:F *S-1-5-32-544:F";
    // A broad group loses every right; a named one keeps reading, as a group at 0640.
    if (verdict.problem == platform::KeyAclProblem::kBroadGroup)
        command += " /remove *" + Printable(verdict.sid);
    else if (verdict.problem == platform::KeyAclProblem::kChangeableByOther)
        command += " *" + Printable(verdict.sid) + ":R";
    return command;
}

std::string KeyAclMessage(const sysfile::KeyFile& keyFile) {
    const platform::KeyAclVerdict& acl = keyFile.acl;
    const std::string shown =
        Say("Schluesseldatei '", "Key file '") + Printable(keyFile.path) + "'";
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%08lx", static_cast<unsigned long>(acl.mask));
    std::string what;
    switch (acl.problem) {
        case platform::KeyAclProblem::kNone:
            return {};
        case platform::KeyAclProblem::kNullDacl:
            what = Say(" ist zu offen: keine Zugriffsliste (NULL-DACL), jedes Konto darf alles",
                       " is too open: no access list (NULL DACL), every account may do anything");
            break;
        case platform::KeyAclProblem::kBroadGroup:
            what = Say(" ist zu offen: die Gruppe ", " is too open: the group ") +
                   std::string(platform::BroadGroupName(acl.sid)) + " (" + Printable(acl.sid) +
                   Say(") hat Rechte ", ") has rights ") + mask;
            break;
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
        case platform::KeyAclProblem::kUnreadable:
            what = Say(": Besitzer und Zugriffsliste nicht lesbar (Windows-Fehler ",
                       ": owner and access list cannot be read (Windows error ") +
                   std::to_string(acl.systemError) + ")";
            break;
    }
    return shown + what + Say("; beheben mit: ", "; fix with: ") + IcaclsCommand(keyFile.path, acl);
}

std::string SealBomWarning() {
    return Say(
        "Warnung: der Wert beginnt mit einer UTF-8-BOM (EF BB BF), die zum Wert gehoert; "
        "trotzdem versiegelt",
        "Warning: the value starts with a UTF-8 BOM (EF BB BF), which is part of the value; "
        "sealed all the same");
}

std::string SealTrailingBlankWarning() {
    return Say(
        "Warnung: der Wert endet mit einem Leerzeichen oder Tabulator, der zum Wert gehoert "
        "(in cmd: echo Wert| ohne Leerzeichen vor |); trotzdem versiegelt",
        "Warning: the value ends in a blank or tab, which is part of the value (in cmd: "
        "echo value| with no blank before |); sealed all the same");
}

std::string TimeoutMessage(const std::string& value) {
    return Say("Einstellung ZANDOREX_TIMEOUT='", "Setting ZANDOREX_TIMEOUT='") + Printable(value) +
           Say("' ist keine ganze Zahl von Sekunden zwischen 1 und ",
               "' is no whole number of seconds from 1 to ") +
           std::to_string(kMaxTimeoutSeconds);
}

std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return Say("ODBC-Fehler: SQLSTATE ", "ODBC error: SQLSTATE ") + diagnostic.sqlstate +
           Say(", nativer Fehler ", ", native error ") + std::to_string(diagnostic.nativeError) +
           ": " + message;
}

std::string SystemFileMessage(const std::string& path, int error) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" kann nicht gelesen werden: ", " cannot be read: ") + Reason(error);
}

std::string Utf16SystemFileMessage(const std::string& path) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM speichern",
               " is encoded in UTF-16 (Unicode): save it as ANSI or as UTF-8 without a BOM");
}

std::string NoRecordMessage(const std::string& path, std::string_view name) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(": kein Satz fuer ", ": no record for ") + std::string(name);
}

std::string DatabaseTooLongMessage(const std::string& path, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) +
           Say(": DATABASE-Wert laenger als ", ": DATABASE value longer than ") +
           std::to_string(kMaxDbNameChars) +
           Say(" Zeichen, nicht verwendet", " characters, not used");
}

std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) + " (" + std::string(name) +
           Say("): der Schluessel passt nicht, der Wert wurde mit einem anderen versiegelt",
               "): the key does not fit, the value was sealed with another one");
}

std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys, const std::string& workingDir) {
    using statement::StatementProblem;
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

std::string RekeyKeyDoesNotFitMessage(const std::string& keyPath, const std::string& lines) {
    return Say("Schluessel ", "Key ") + Quoted(keyPath) +
           Say(" passt nicht zur Systemdatei (Zeilen ", " does not fit the system file (lines ") +
           lines +
           Say("): nichts geschrieben; mit dem Schluessel aufrufen, mit dem sie versiegelt wurde",
               "): nothing written; call with the key it was sealed with");
}

std::string ConnectRefusedMessage(std::string_view database) {
    return Say("Verbindung '", "Connection '") + Printable(database) +
           Say("' abgelehnt, der Treiber nannte keinen Grund",
               "' refused, the driver gave no reason");
}

std::string StopMessage(int status) {
    switch (status) {
        case kStatusDeadline:
            return Say("Angehalten an der Frist von ZANDOREX_TIMEOUT, nicht ausgefuehrt",
                       "Stopped at the deadline of ZANDOREX_TIMEOUT, not applied");
        case kStatusHangUp:
            return Say("Angehalten durch SIGHUP, nicht ausgefuehrt",
                       "Stopped by SIGHUP, not applied");
        case kStatusInterrupt:
            return Say("Angehalten durch SIGINT, nicht ausgefuehrt",
                       "Stopped by SIGINT, not applied");
        case kStatusTerminate:
            return Say("Angehalten durch SIGTERM, nicht ausgefuehrt",
                       "Stopped by SIGTERM, not applied");
        case kStatusUnknown:
            return Say(
                "Ergebnis unbekannt: keine Antwort auf den Abbruch binnen 5 s, oder ein "
                "Stapel war schon zum Teil ausgefuehrt; die Zeilen pruefen",
                "Outcome unknown: no answer to the cancel within 5 s, or a batch had "
                "applied part of itself; check the rows");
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
    const char* what = Say("einen /*-Kommentar", "a /* comment");
    if (open.kind == statement::PieceKind::kQuotedIdentifier)
        what = Say("einen Namen in Anfuehrungszeichen", "a quoted identifier");
    if (open.kind == statement::PieceKind::kString)
        what = open.dollarQuote ? Say("eine $-Zeichenkette", "a dollar-quoted string")
                                : Say("eine Zeichenkette", "a string literal");
    return Say("Sektion [", "Section [") + Printable(section) +
           "]: " + statement::LineKey(open.line) + Say(" oeffnet ", " opens ") + what +
           Say(" ohne Abschluss: nicht ausgefuehrt; in derselben Zeile schliessen",
               " that is never closed: not run; close it in the same line");
}

std::string MarkersInBatchMessage(std::size_t statements) {
    return Say("Anweisung mit ", "Statement text with ") + std::to_string(statements) +
           Say(" Anweisungen und :parm-Markern: nicht gesendet; Marker nur in einer Anweisung je "
               "Sektion",
               " statements and :parm markers: not sent; markers only in a section of one "
               "statement");
}

std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted) {
    return Say("Anweisung: ", "Statement: ") + std::to_string(bound) +
           Say(" Marker zu binden, der Treiber sieht ", " markers to bind, the driver sees ") +
           std::to_string(driverCounted) +
           Say(": nicht ausgefuehrt (ein '?' im Text, etwa aus einem $parm-Wert?)",
               ": not run (a '?' in the text, from a $parm value perhaps?)");
}

std::string LostConnectionMessage() {
    return Say(
        "Verbindung verloren, nachdem die Anweisung gesendet war: Ausgang unbekannt, "
        "vor einer Wiederholung in der Datenbank nachsehen",
        "Connection lost after the statement was sent: outcome unknown, look in the "
        "database before running it again");
}

std::string StoppedBatchMessage() {
    return Say(
        "Angehalten waehrend einer Anweisung aus mehreren Anweisungen: ein Teil kann "
        "ausgefuehrt sein, Ausgang unbekannt",
        "Stopped during a text of several statements: a part may have been applied, "
        "outcome unknown");
}

std::string DriverLoggingWarningLine(std::string_view setting, std::string_view where,
                                     std::string_view fix) {
    return Say("Warnung: ", "Warning: ") + Printable(where) + ": " + std::string(setting) +
           Say(" schreibt Anweisungen, Werte und das Passwort in Protokolldateien; abschalten mit ",
               " writes statements, values and the password to log files; turn it off with ") +
           std::string(fix);
}

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

}  // namespace app
