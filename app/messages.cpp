#include "app/messages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/cmdline.h"
#include "platform/system.h"

namespace app {
namespace {

// The system's reason; 0 only comes from a file that opened but is no
// regular file (a directory, a FIFO, a device).
std::string Reason(int error) {
    if (error == 0) return "keine gewoehnliche Datei";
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
    if ((mode & 04) != 0) may.emplace_back("lesen");
    if ((mode & 02) != 0) may.emplace_back("schreiben");
    if ((mode & 01) != 0) may.emplace_back("ausfuehren");
    std::string words;
    for (std::size_t i = 0; i < may.size(); ++i) {
        if (i > 0) words += i + 1 == may.size() ? " und " : ", ";
        words += may[i];
    }
    return words;
}

const char* KindName(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::kDirectory:
            return "ein Verzeichnis";
        case platform::FileKind::kFifo:
            return "eine FIFO (benannte Pipe)";
        case platform::FileKind::kDevice:
            return "eine Geraetedatei";
        case platform::FileKind::kSocket:
            return "ein Socket";
        case platform::FileKind::kRegular:
        case platform::FileKind::kOther:
            break;
    }
    return "eine Sonderdatei";
}

}  // namespace

namespace {

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (IsControl(c)) c = '?';
    }
    return s;
}

bool HoldsControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (IsControl(c)) return true;
    }
    return false;
}

std::string KeyMessage(const sysfile::KeyFile& keyFile) {
    const std::string shown = "Schluesseldatei '" + Printable(keyFile.path) + "'";
    // Advice for both layouts: the caller's own 0600 file, or root:group 0640 for many.
    constexpr const char* kLayouts =
        "sie muss dem aufrufenden Konto gehoeren (Rechte 0600) oder root und der Gruppe der "
        "Aufrufer (root:Gruppe, Rechte 0640)";
    switch (keyFile.problem) {
        case sysfile::KeyProblem::kNone:
            break;
        case sysfile::KeyProblem::kMissing:
            return shown + " fehlt: " + std::strerror(keyFile.systemError) +
                   "; die Datei anlegen oder ZANDOREX_KEY_FILE auf sie setzen";
        case sysfile::KeyProblem::kUnreadable:
            if (platform::FileAccessByAcl())
                return shown + " ist fuer dieses Konto nicht lesbar: " +
                       std::strerror(keyFile.systemError) +
                       "; dem Konto Lesen erlauben, allen anderen nichts: " +
                       IcaclsCommand(keyFile.path, {});
            return shown + " ist fuer diesen Benutzer" + Uid(keyFile.user) +
                   " nicht lesbar: " + std::strerror(keyFile.systemError) + "; " + kLayouts;
        case sysfile::KeyProblem::kNotRegular:
            return shown + " ist keine gewoehnliche Datei, sondern " + KindName(keyFile.kind) +
                   ": der Schluessel muss in einer gewoehnlichen Datei stehen";
        case sysfile::KeyProblem::kTooLarge:
            return shown + " ist zu gross (mehr als " + std::to_string(sysfile::kMaxKeyFileBytes) +
                   " Bytes)";
        case sysfile::KeyProblem::kOpenToOthers:
            return shown + " ist zu offen: Rechte " + Octal(keyFile.mode) + ": andere duerfen " +
                   OthersMay(keyFile.mode) +
                   "; anderen jedes Recht nehmen (chmod o-rwx): 0600 fuer ein Konto, 0640 fuer "
                   "root:Gruppe";
        case sysfile::KeyProblem::kWrongOwner:
            return shown + " gehoert uid " + std::to_string(keyFile.owner) +
                   ", weder diesem Benutzer" + Uid(keyFile.user) + " noch root: " + kLayouts;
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
    const std::string shown = "Schluesseldatei '" + Printable(keyFile.path) + "'";
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%08lx", static_cast<unsigned long>(acl.mask));
    std::string what;
    switch (acl.problem) {
        case platform::KeyAclProblem::kNone:
            return {};
        case platform::KeyAclProblem::kNullDacl:
            what = " ist zu offen: keine Zugriffsliste (NULL-DACL), jedes Konto darf alles";
            break;
        case platform::KeyAclProblem::kBroadGroup:
            what = " ist zu offen: die Gruppe " + std::string(platform::BroadGroupName(acl.sid)) +
                   " (" + Printable(acl.sid) + ") hat Rechte " + mask;
            break;
        case platform::KeyAclProblem::kChangeableByOther:
            what = " ist zu offen: das Konto " + Printable(acl.sid) + " darf sie aendern (Rechte " +
                   mask + ")";
            break;
        case platform::KeyAclProblem::kForeignOwner:
            what = " gehoert " + Printable(acl.sid) +
                   ", weder diesem Konto noch SYSTEM noch den Administratoren";
            break;
        case platform::KeyAclProblem::kUnreadable:
            what = ": Besitzer und Zugriffsliste nicht lesbar (Windows-Fehler " +
                   std::to_string(acl.systemError) + ")";
            break;
    }
    return shown + what + "; beheben mit: " + IcaclsCommand(keyFile.path, acl);
}

std::string SealBomWarning() {
    return "Warnung: der Wert beginnt mit einer UTF-8-BOM (EF BB BF), die zum Wert gehoert; "
           "trotzdem versiegelt";
}

std::string SealTrailingBlankWarning() {
    return "Warnung: der Wert endet mit einem Leerzeichen oder Tabulator, der zum Wert gehoert "
           "(in cmd: echo Wert| ohne Leerzeichen vor |); trotzdem versiegelt";
}

std::string TimeoutMessage(const std::string& value) {
    return "Einstellung ZANDOREX_TIMEOUT='" + Printable(value) +
           "' ist keine ganze Zahl von Sekunden zwischen 1 und " +
           std::to_string(kMaxTimeoutSeconds);
}

std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "ODBC-Fehler: SQLSTATE " + diagnostic.sqlstate + ", nativer Fehler " +
           std::to_string(diagnostic.nativeError) + ": " + message;
}

std::string SystemFileMessage(const std::string& path, int error) {
    return "Systemdatei " + Quoted(path) + " kann nicht gelesen werden: " + Reason(error);
}

std::string Utf16SystemFileMessage(const std::string& path) {
    return "Systemdatei " + Quoted(path) +
           " ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM speichern";
}

std::string NoRecordMessage(const std::string& path, std::string_view name) {
    return "Systemdatei " + Quoted(path) + ": kein Satz fuer " + std::string(name);
}

std::string DatabaseTooLongMessage(const std::string& path, std::size_t line) {
    return "Systemdatei " + Quoted(path) + ", Zeile " + std::to_string(line) +
           ": DATABASE-Wert laenger als " + std::to_string(kMaxDbNameChars) +
           " Zeichen, nicht verwendet";
}

std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys, const std::string& workingDir) {
    using statement::StatementProblem;
    const std::string file = "Anweisungsdatei " + Quoted(read.path) +
                             (workingDir.empty() ? "" : " in " + Quoted(workingDir));
    switch (read.problem) {
        case StatementProblem::kNone:
            break;
        case StatementProblem::kDbSysRefused:
            return "DB_SYSTEM " + Quoted(dbSys) +
                   " abgelehnt: enthaelt / oder \\ (eine Datei ausserhalb des aktuellen "
                   "Verzeichnisses)";
        case StatementProblem::kNoFile:
            return file + " kann nicht gelesen werden: " + Reason(read.fileError);
        case StatementProblem::kNoSection:
            return file + ": keine Sektion [" + Printable(section) + "]";
        case StatementProblem::kNoFirstLine:
            return file + ", Sektion [" + Printable(section) + "]: SQL001 fehlt oder ist leer";
    }
    return {};
}

std::string SwallowingCommentMessage(std::string_view section, std::size_t line) {
    char key[16];
    std::snprintf(key, sizeof key, "SQL%03zu", line);
    return "Sektion [" + Printable(section) + "]: der Kommentar in " + key +
           " reicht ueber die folgenden Zeilen, die angehaengt wuerden: nicht ausgefuehrt; den "
           "Kommentar in die letzte Zeile setzen oder als /* */ schreiben";
}

std::string MarkersInBatchMessage(std::size_t statements) {
    return "Anweisung mit " + std::to_string(statements) +
           " Anweisungen und :parm-Markern: nicht gesendet; Marker nur in einer Anweisung je "
           "Sektion";
}

std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted) {
    return "Anweisung: " + std::to_string(bound) + " Marker zu binden, der Treiber sieht " +
           std::to_string(driverCounted) +
           ": nicht ausgefuehrt (ein '?' im Text, etwa aus einem $parm-Wert?)";
}

std::string LostConnectionMessage() {
    return "Verbindung verloren, nachdem die Anweisung gesendet war: Ausgang unbekannt, "
           "vor einer Wiederholung in der Datenbank nachsehen";
}

std::string StoppedBatchMessage() {
    return "Angehalten waehrend einer Anweisung aus mehreren Anweisungen: ein Teil kann "
           "ausgefuehrt sein, Ausgang unbekannt";
}

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

}  // namespace app
