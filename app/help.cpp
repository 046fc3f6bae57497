/*
 * Builds the texts that zandorex, zandorex-check and zandorex-seal show for help, for a version
 * query or after a wrong call. Longer texts are chains of German and English pairs from which Say
 * picks one, with the parts that depend on the host, such as file names and status rows, put in
 * between. The banner and the old usage go straight to a stream; the other functions return a
 * string and leave the printing to the caller. HelpOrVersion decides whether a call asks for such
 * a text and runs the help function handed to it only then. The code keeps no state, so its
 * functions can be called in any order.
 */
#include "app/help.h"

#include <algorithm>
#include <string_view>

#include "app/language.h"
#include "app/status.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "statement/statement.h"

namespace app {

namespace {

// The run's statuses of this host, from kRunStatusMeanings.
std::string StatusTable(bool windows) {
    // Width of the status column without the two blanks before it. The meanings therefore start
    // after 11 characters, which is why wrapped lines below are indented by kColumn + 2.
    constexpr std::size_t kColumn = 9;
    std::string table;
    for (const StatusMeaning& row : kRunStatusMeanings) {
        // Drops the rows that belong only to the other host. The test names the host to leave out,
        // so a row marked with neither of the two shows up on both.
        if (row.host == (windows ? StatusHost::kPosix : StatusHost::kWindows)) continue;
        // A row without a status text is the catch-all and gets the word for "other" in its place.
        std::string statuses = row.statuses != nullptr ? row.statuses : Say("sonst", "other");
        // Pads and never cuts: "124" grows from 3 to 9 characters. A text of 8 characters grows to
        // 10, so two blanks still part it from its meaning, which then starts one column further
        // right.
        statuses.resize(std::max(statuses.size() + 2, kColumn), ' ');
        table += "  " + statuses;
        const std::string meaning = Say(row.german, row.english);
        // A meaning may hold line breaks. Each is followed by 11 blanks so that the next line
        // starts under the first. Going byte by byte is fine for UTF-8 too, as no byte of a longer
        // character equals '\n'.
        for (const char c : meaning) {
            table += c;
            if (c == '\n') table.append(kColumn + 2, ' ');
        }
        // Each row ends its own line, so the caller can go on with the next paragraph without
        // adding a break.
        table += '\n';
    }
    return table;
}

}  // namespace

// One long concatenation in the order of the printed page. Each block carries its own line breaks
// and aligned columns in both languages, so a change to one text of a pair usually needs the same
// change in the other.
std::string HelpText(const std::string& keyFile) {
    // How the host delivers stops serves as the test for Windows. It picks the program name, the
    // place of the manual and the rows of the status table, so these three agree.
    const bool windows = platform::StopsAreConsoleEvents();
    const char* call = windows ? "ZANDOREX.EXE" : "zandorex";
    // "DbSys" is a sample system name, explained further down in the text as the value of
    // DB_SYSTEM. Building the name through StatementFileName and LocalPath keeps the help in step
    // with the naming rule.
    const std::string statementFile = platform::LocalPath(statement::StatementFileName("DbSys"));
    const std::string manual =
        windows ? Say("zandorex.txt neben ZANDOREX.EXE", "zandorex.txt beside ZANDOREX.EXE")
                : "man zandorex";
    // The chain starts with a std::string so that each + joins text; two plain literals could not
    // be added. The name in call appears twice, once for each form of the call.
    return std::string(Say("Aufruf: ", "Usage: ")) + call +
           Say(" SEKTION SYSTEMDATEI PARAMETER... [/D]\n", " SECTION SYSTEM-FILE PARM... [/D]\n") +
           Say("       ", "       ") + call + " --help | --version\n\n" +
           Say("Führt die Anweisung der SEKTION aus der Anweisungsdatei über ODBC aus und\n"
               "meldet das Ergebnis im Exit-Status.\n\n",
               "Runs the statement of SECTION from the statement file through ODBC and\n"
               "reports the outcome in the exit status.\n\n") +
           Say("  SEKTION      die Sektion der Anweisungsdatei mit SQL001, SQL002 ...\n",
               "  SECTION      the section of the statement file with SQL001, SQL002 ...\n") +
           Say("  SYSTEMDATEI  die Systemdatei mit den versiegelten Sätzen DATABASE (die\n"
               "               ODBC-Datenquelle), LOGIN, PASS und DB_SYSTEM\n",
               "  SYSTEM-FILE  the system file with the sealed records DATABASE (the ODBC\n"
               "               data source), LOGIN, PASS and DB_SYSTEM\n") +
           Say("  PARAMETER    mindestens einer; der erste gehört zu :parm01 und $parm01,\n"
               "               der zweite zu :parm02 und $parm02, und so fort\n",
               "  PARM         at least one; the first goes with :parm01 and $parm01,\n"
               "               the second with :parm02 and $parm02, and so on\n") +
           Say("  /D           die Ablaufspur auf der Standardausgabe (zeigt die Parameter)\n\n",
               "  /D           the trace on standard output (it shows the parameters)\n\n") +
           Say("  :parm01      ein Marker: der Parameter geht als Wert an die Datenbank\n",
               "  :parm01      a marker: the parameter is sent to the database as a value\n") +
           Say("  $parm01      ein Platzhalter: der Parameter wird als SQL-Text eingesetzt,\n"
               "               nur für Text, den der Aufrufer selbst bestimmt\n\n",
               "  $parm01      a placeholder: the parameter is put in as SQL text, only\n"
               "               for text the caller controls\n\n") +
           Say("Die Anweisungsdatei ist ", "The statement file is ") + statementFile +
           Say(" im aktuellen Verzeichnis\n(DbSys: der Wert von DB_SYSTEM).\n\n",
               " in the current directory\n(DbSys: the value of DB_SYSTEM).\n\n") +
           Say("Einstellungen:\n", "Settings:\n") +
           Say("  ZANDOREX_KEY_FILE  die Schlüsseldatei (sonst ",
               "  ZANDOREX_KEY_FILE  the key file (else ") +
           Printable(keyFile) + ")\n" +
           Say("  ZANDOREX_TIMEOUT   die Frist des Laufs in Sekunden (0 oder leer: keine)\n",
               "  ZANDOREX_TIMEOUT   the deadline of the run in seconds (0 or empty: none)\n") +
           Say("  ZANDOREX_CONNECT_WAIT  Sekunden, die der Verbindungsaufbau auf einen\n"
               "                     ausgelasteten Server wartet (sonst 0)\n\n",
               "  ZANDOREX_CONNECT_WAIT  seconds the connect waits for a busy server\n"
               "                     (else 0)\n\n") +
           Say("Exit-Status:\n", "Exit status:\n") + StatusTable(windows) +
           Say("Außer bei 0 und 100 nennt eine Zeile auf der Standardfehlerausgabe den Grund.\n\n",
               "Except for 0 and 100 one line on standard error says why.\n\n") +
           Say("Die Anleitung: ", "The manual: ") + manual + "\n";
}

// The text is pure ASCII, with umlauts spelled out as in "Eigentuemer", so it does not depend on a
// code page. It bypasses Say, and its blank lines at both ends are part of the output.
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
    // Trailing blanks and the dots after the example belong to the text. The doubled backslashes
    // print as single ones: .\FILES\KV.INI.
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

// The second line break leaves a blank line before the usage that follows. Like the banner, the
// text is not passed through Say.
std::string WrongArgumentCountLine() {
    return "Falsche Anzahl Parameter\n\n";
}

// The same in both languages, with the number in plain decimal: -1 gives "dbConnect_Status: -1"
// and a line break.
std::string ConnectStatusLine(int status) {
    return "dbConnect_Status: " + std::to_string(status) + "\n";
}

// The help function takes no argument and is a plain pointer, so CheckUsage and SealUsage fit as
// they are, while HelpText needs a wrapper that supplies its key file. The pointer must be valid
// when the argument is --help.
std::optional<std::string> HelpOrVersion(int argc, const char* const* argv,
                                         std::string_view program, std::string (*help)()) {
    // Two entries mean the program name and exactly one argument. This test also makes the read of
    // argv[1] below valid. With "--help" plus a further word the call counts as an ordinary one.
    if (argc != 2) return std::nullopt;
    const std::string_view arg = argv[1];
    // The whole argument must match, in lower case: "--Help" or "--help=x" ends in nullopt.
    if (arg == "--help") return help();
    // ZANDOREX_VERSION has to be a string literal, because the compiler joins it with the blank
    // and the line break beside it.
    if (arg == "--version") return std::string(program) + " " ZANDOREX_VERSION "\n";
    return std::nullopt;
}

// Takes no parameter, so it can be handed to HelpOrVersion directly.
std::string CheckUsage() {
    // The statement file as this host names it: .\ on Windows.
    const std::string statementFile =
        platform::LocalPath(statement::StatementFileName("<DB_SYSTEM>"));
    // Both languages are split at the same place, where the file name goes in. A translation that
    // needs the name elsewhere in the sentence would have to move the split for both.
    return Say("Aufruf: zandorex-check [--connect] SEKTION SYSTEMDATEI [PARAMETER...]\n"
               "        (--connect an jeder Stelle; nach -- ist jedes Wort ein PARAMETER)\n"
               "\n"
               "Geht den Weg eines zandorex-Laufs bis vor das Senden: Schlüssel, Systemdatei,\n"
               "die Anweisung der SEKTION in ",
               "Usage: zandorex-check [--connect] SECTION SYSTEM-FILE [PARM...]\n"
               "       (--connect in any place; after -- every word is a PARM)\n"
               "\n"
               "Goes the way of a zandorex run up to the send: the key, the system file,\n"
               "the statement of SECTION in ") +
           statementFile +
           Say(",\nmit den PARAMETERn wie beim Lauf (/D zählt nicht); mit --connect auch die\n"
               "Verbindung, und die Datenbank übersetzt die Anweisung, ohne sie auszuführen.\n"
               "Keine Anweisung läuft. Eine Zeile je Prüfung, \"ok\" oder die Ursache.\n"
               "Status 0: alles ok; 1: falscher Aufruf; 2: eine Prüfung schlug fehl;\n"
               "124, 129, 130, 143: angehalten (Frist, Signal).\n",
               ",\nwith the PARMs as the run takes them (/D aside); with --connect the connection\n"
               "too, and the database compiles the statement without running it.\n"
               "No statement runs. One line per check, \"ok\" or the cause.\n"
               "Status 0: all ok; 1: wrong call; 2: a check failed;\n"
               "124, 129, 130, 143: stopped (deadline, signal).\n");
}

// Returns the line without a break at its end, unlike the usages above. The hint in brackets names
// the way out for a parameter that really starts with two dashes: put "--" before it.
std::string UnknownCheckOptionLine(std::string_view arg) {
    return Say("zandorex-check: unbekannte Option ", "zandorex-check: unknown option ") +
           Quoted(arg) +
           Say(" (ein PARAMETER, der mit -- beginnt, steht nach --)",
               " (a PARM that starts with -- goes after --)");
}

// Looks up the default key file itself instead of taking it as a parameter as HelpText does, which
// gives it the signature that HelpOrVersion expects.
std::string SealUsage() {
    const std::string keyFile = platform::DefaultKeyFilePath();
    // The first pair ends inside an open bracket and the second begins by closing it, so the path
    // between them must stay there.
    return Say("Aufruf: zandorex-seal < Datei\n"
               "        zandorex-seal --rekey NEUE-SCHLUESSELDATEI SYSTEMDATEI\n"
               "        zandorex-seal --rekey NEUE-SCHLUESSELDATEI < alte-Systemdatei > neue\n"
               "\n"
               "Liest einen Klartext-Wert von der Standardeingabe, verschlüsselt ihn mit dem\n"
               "Schlüssel aus der Datei, die ZANDOREX_KEY_FILE nennt (sonst ",
               "Usage: zandorex-seal < file\n"
               "       zandorex-seal --rekey NEW-KEY-FILE SYSTEM-FILE\n"
               "       zandorex-seal --rekey NEW-KEY-FILE < old-system-file > new\n"
               "\n"
               "Reads one plain value from standard input, encrypts it with the key from the\n"
               "file that ZANDOREX_KEY_FILE names (else ") +
           keyFile +
           Say("),\n"
               "und gibt den Werttext für die Systemdatei auf der Standardausgabe aus.\n"
               "Ein Zeilenumbruch am Ende der Eingabe gehört nicht zum Wert.\n"
               "Der Wert wird nie als Argument angenommen: dort wäre er für andere sichtbar.\n"
               "Mit --rekey werden die Werte, die zandorex liest, vom bisherigen Schlüssel auf\n"
               "den neuen umgeschlüsselt, die SYSTEMDATEI an Ort und Stelle; alle anderen\n"
               "Bytes bleiben, wie sie sind.\n",
               "),\n"
               "and prints the value text for the system file on standard output.\n"
               "A line break at the end of the input is not part of the value.\n"
               "The value is never taken as an argument: there others could see it.\n"
               "With --rekey the values that zandorex reads are sealed again from the current\n"
               "key under the new one, SYSTEM-FILE in place; every other byte stays as it is.\n");
}

}  // namespace app
