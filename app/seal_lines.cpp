#include "app/seal_lines.h"

#include "app/language.h"
#include "app/status.h"
#include "platform/system.h"

namespace app {

std::string SealBomWarning() {
    return Say(
        "Warnung: der Wert beginnt mit einer UTF-8-BOM (EF BB BF), die zum Wert gehört; "
        "trotzdem versiegelt",
        "Warning: the value starts with a UTF-8 BOM (EF BB BF), which is part of the value; "
        "sealed all the same");
}

std::string SealTrailingBlankWarning() {
    return Say(
        "Warnung: der Wert endet mit einem Leerzeichen oder Tabulator, der zum Wert gehört "
        "(in cmd: echo Wert| ohne Leerzeichen vor |); trotzdem versiegelt",
        "Warning: the value ends in a blank or tab, which is part of the value (in cmd: "
        "echo value| with no blank before |); sealed all the same");
}

std::string RekeyKeyDoesNotFitMessage(const std::string& keyPath, const std::string& lines) {
    return Say("Schlüssel ", "Key ") + Quoted(keyPath) +
           Say(" passt nicht zur Systemdatei (Zeilen ", " does not fit the system file (lines ") +
           lines +
           Say("): nichts geschrieben; mit dem Schlüssel aufrufen, mit dem sie versiegelt wurde",
               "): nothing written; call with the key it was sealed with");
}

std::string RekeyNoRecordMessage() {
    return Say(
        "Die Standardeingabe enthält keinen Satz: nichts geschrieben; war die Systemdatei "
        "leer oder von der Shell geleert, sie aus der Sicherung zurückholen",
        "Standard input holds no record: nothing written; if the system file was empty "
        "or emptied by the shell, restore it from a backup");
}

std::string RekeySameFileMessage() {
    return Say(
        "Standardausgabe und Standardeingabe sind dieselbe Datei: mit > hat die Shell sie "
        "geleert, bevor zandorex-seal sie las; nichts geschrieben; die Systemdatei aus der "
        "Sicherung zurückholen und an Ort und Stelle umschlüsseln: zandorex-seal --rekey "
        "NEUE-SCHLUESSELDATEI SYSTEMDATEI",
        "Standard output and standard input are the same file: with > the shell emptied it "
        "before zandorex-seal read it; nothing written; restore the system file from a "
        "backup and re-key it in place: zandorex-seal --rekey NEW-KEY-FILE SYSTEM-FILE");
}

std::string RekeyFileWithoutRecordMessage(const std::string& path) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" enthält keinen Satz: unverändert", " holds no record: left as it is");
}

std::string RekeyNotReplacedMessage(const std::string& path, int error) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" nicht ersetzt: ", " not replaced: ") + platform::SystemErrorText(error) +
           Say("; sie ist unverändert, und neben ihr blieb nichts",
               "; it is as it was, and nothing was left beside it");
}

std::string UnreadableInputMessage() {
    return Say("Die Standardeingabe kann nicht gelesen werden", "Standard input cannot be read");
}

std::string UnwritableOutputMessage() {
    return Say("Die Ausgabe kann nicht geschrieben werden", "The output cannot be written");
}

std::string SystemFileTooLargeMessage(std::size_t maxBytes) {
    return Say("Die Systemdatei ist zu groß (mehr als ",
               "The system file is too large (more than ") +
           std::to_string(maxBytes >> 30) + " GiB)";
}

std::string ValueTooLargeMessage(std::size_t maxBytes) {
    return Say("Der Wert ist zu groß (mehr als ", "The value is too large (more than ") +
           std::to_string(maxBytes) + Say(" Bytes)", " bytes)");
}

std::string ValueHoldsNulMessage() {
    return Say("Der Wert enthält ein Null-Byte und kann nicht gespeichert werden",
               "The value holds a NUL byte and cannot be stored");
}

std::string ValueInUtf16Message() {
    return Say(
        "Der Wert ist in UTF-16 (im Editor \"Unicode\" oder \"UTF-16 LE\") und kann so "
        "nicht gespeichert werden: die Datei als UTF-8 oder ANSI speichern",
        "The value is in UTF-16 (in Notepad \"Unicode\" or \"UTF-16 LE\") and cannot be "
        "stored so: save the file as UTF-8 or ANSI");
}

std::string SealValuePrompt() {
    return Say("Zu versiegelnder Wert: ", "Value to seal: ");
}

std::string SealRepeatPrompt() {
    return Say("Noch einmal: ", "Again: ");
}

std::string SealEntriesDifferMessage() {
    return Say("Die beiden Eingaben sind verschieden: nichts versiegelt",
               "The two entries differ: nothing sealed");
}

std::string ResealedMessage(std::size_t count) {
    return std::to_string(count) + Say(" Werte umgeschlüsselt", " values resealed");
}

std::string UnchangedValuesMessage(std::size_t count, const std::string& lines) {
    return std::to_string(count) +
           Say(" Werte unverändert (keine ganzen Hex-Blöcke), Zeilen ",
               " values unchanged (no whole hex blocks), lines ") +
           lines;
}

std::string RekeyHardLinksMessage(const std::string& path, std::uint64_t links) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(" hat ", " has ") +
           std::to_string(links) +
           Say(" Namen (harte Links): unverändert; die anderen Namen behielten die Werte des "
               "alten Schlüssels; die Datei mit einem Namen umschlüsseln",
               " names (hard links): left as it is; the other names would keep the old key's "
               "values; re-key the file with one name");
}

std::string RekeyRightNotKeptMessage(const std::string& path, platform::FileRight right,
                                     const std::string& attribute, int error) {
    std::string what;
    switch (right) {
        case platform::FileRight::kOwner:
            what = Say("Eigentümer und Gruppe", "owner and group");
            break;
        case platform::FileRight::kMode:
            what = Say("Rechte", "mode");
            break;
        case platform::FileRight::kAcl:
            what = Say("POSIX-ACL", "POSIX ACL");
            break;
        case platform::FileRight::kSecurityAttribute:
            what = Say("erweitertes Attribut ", "extended attribute ") + attribute;
            break;
        case platform::FileRight::kAccessList:
            what = Say("Zugriffsliste (DACL)", "access list (DACL)");
            break;
        case platform::FileRight::kAttributes:
            what = Say("Dateiattribute", "file attributes");
            break;
    }
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" nicht ersetzt, ein Recht ließe sich nicht übertragen: ",
               " not replaced, a right could not be carried over: ") +
           what + " (" + platform::SystemErrorText(error) + ")" +
           Say("; sie ist unverändert, und neben ihr blieb nichts",
               "; it is as it was, and nothing was left beside it");
}

std::string RekeyStoppedMessage(int status, const std::optional<std::string>& path,
                                bool consoleEvents) {
    const bool console = consoleEvents;
    std::string by;
    switch (status) {
        case kStatusHangUp:
            by = console ? Say("Schließen des Konsolenfensters oder Herunterfahren",
                               "closing the console window or a shutdown")
                         : "SIGHUP";
            break;
        case kStatusInterrupt:
            by = console ? Say("Strg+C oder Strg+Pause", "Ctrl+C or Ctrl+Break") : "SIGINT";
            break;
        default:
            by = "SIGTERM";
            break;
    }
    std::string line = Say("Umschlüsseln angehalten durch ", "Re-key stopped by ") + by;
    if (path)
        return line + Say(": Systemdatei ", ": system file ") + Quoted(*path) +
               Say(" unverändert, und neben ihr blieb nichts",
                   " is as it was, and nothing was left beside it");
    return line + Say(": die Ausgabe ist unvollständig; nicht verwenden",
                      ": the output is incomplete; do not use it");
}

}  // namespace app
