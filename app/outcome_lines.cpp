/*
 * Turns a status, a count or an enum value into one sentence in German or English, and leaves
 * printing and the line break to the caller. The functions keep no state of their own; what varies
 * apart from the arguments is the language Say picks and, for stops, the kind of host. Longer
 * lines are joined from pieces, each with its own Say call, so both languages must fit the same
 * order of values. The run builds several of these lines ahead of the step they describe, because
 * a stop or a lack of memory may leave no chance to build them later.
 */
#include "app/outcome_lines.h"

#include <chrono>

#include "app/cmdline.h"
#include "app/guard.h"
#include "app/language.h"
#include "app/status.h"
#include "platform/system.h"

namespace app {
namespace {

// The cast drops fractions, so a grace of 2500 ms would read as 2 and one under a second as 0.
std::string GraceSeconds() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Guard::kGrace).count());
}

}  // namespace

// Run builds this before it parses the command line, so its bad_alloc handler has only to print a
// string that already exists.
std::string NoMemoryForParmsMessage() {
    return Say("Zu wenig Speicher für die Parameter", "Too little memory for the parameters");
}

// Called before the step it speaks of: Execute stores the kWhileSent line before it sends and the
// kAfterOutcome line once the status is computed. Asking for it only after an allocation failed
// could fail again.
std::string NoMemoryMessage(NoMemoryAt when) {
    switch (when) {
        case NoMemoryAt::kBeforeSending:
            return Say("Zu wenig Speicher: nichts gesendet", "Out of memory: nothing was sent");
        case NoMemoryAt::kWhileSent:
            return Say(
                "Zu wenig Speicher, während die Anweisung bei der Datenbank war: ob sie "
                "ausgeführt wurde, ist unbekannt",
                "Out of memory while the statement was with the database: whether it was "
                "applied is unknown");
        // Leaves the switch for the return below, which also gives every path a value without a
        // default that would hide a new enumerator from compiler warnings.
        case NoMemoryAt::kAfterOutcome:
            break;
    }
    return Say("Zu wenig Speicher, nachdem das Ergebnis der Anweisung feststand",
               "Out of memory after the statement's outcome was known");
}

// Printable keeps a value with control characters on one line: "5" followed by a newline shows as
// '5?'. The upper limit is printed from the constant, so the text follows when that changes.
std::string TimeoutMessage(const std::string& value) {
    return Say("Einstellung ZANDOREX_TIMEOUT='", "Setting ZANDOREX_TIMEOUT='") + Printable(value) +
           Say("' ist keine ganze Zahl von Sekunden zwischen 0 und ",
               "' is no whole number of seconds from 0 to ") +
           std::to_string(kMaxTimeoutSeconds);
}

// The limit named is the one for ZANDOREX_TIMEOUT; a separate limit for the wait would have to be
// changed here too.
std::string ConnectWaitMessage(const std::string& value) {
    return Say("Einstellung ZANDOREX_CONNECT_WAIT='", "Setting ZANDOREX_CONNECT_WAIT='") +
           Printable(value) +
           Say("' ist keine ganze Zahl von Sekunden zwischen 0 und ",
               "' is no whole number of seconds from 0 to ") +
           std::to_string(kMaxTimeoutSeconds);
}

std::string StopWhileConnectingMessage(int status) {
    // Only the deadline has its own wording here. The signal lines of StopMessage say "not
    // applied", which also holds while connecting, since the statement is sent only after that.
    if (status != kStatusDeadline) return StopMessage(status);
    return Say(
        "Angehalten an der Frist von ZANDOREX_TIMEOUT: die Verbindung kam nicht zustande, "
        "nichts gesendet",
        "Stopped at the deadline of ZANDOREX_TIMEOUT: the connection did not complete, "
        "nothing was sent");
}

std::string StopMessage(int status) {
    return StopMessage(status, platform::StopsAreConsoleEvents());
}

// Taking the host's kind as an argument lets either wording be produced on any host. Success must
// be filtered out before the call, as Report does, since a status without a case is reported as a
// failure.
std::string StopMessage(int status, bool consoleEvents) {
    switch (status) {
        case kStatusDeadline:
            return Say("Angehalten an der Frist von ZANDOREX_TIMEOUT, nicht ausgeführt",
                       "Stopped at the deadline of ZANDOREX_TIMEOUT, not applied");
        // Windows tells only these two kinds apart (platform::ConsoleEventRequest).
        case kStatusHangUp:
            if (consoleEvents)
                return Say(
                    "Angehalten durch Schließen des Konsolenfensters oder Herunterfahren, nicht "
                    "ausgeführt",
                    "Stopped by closing the console window or a shutdown, not applied");
            return Say("Angehalten durch SIGHUP, nicht ausgeführt",
                       "Stopped by SIGHUP, not applied");
        case kStatusInterrupt:
            if (consoleEvents)
                return Say("Angehalten durch Strg+C oder Strg+Pause, nicht ausgeführt",
                           "Stopped by Ctrl+C or Ctrl+Break, not applied");
            return Say("Angehalten durch SIGINT, nicht ausgeführt",
                       "Stopped by SIGINT, not applied");
        case kStatusTerminate:
            return Say("Angehalten durch SIGTERM, nicht ausgeführt",
                       "Stopped by SIGTERM, not applied");
        // Two situations share this status, a cancel without an answer and a partly applied batch,
        // so the line names both and sends the reader to the rows.
        case kStatusUnknown:
            return Say("Ergebnis unbekannt: keine Antwort auf den Abbruch binnen ",
                       "Outcome unknown: no answer to the cancel within ") +
                   GraceSeconds() +
                   Say(" s, oder ein Stapel war schon zum Teil ausgeführt; die Zeilen prüfen",
                       " s, or a batch had applied part of itself; check the rows");
        default:
            break;
    }
    return Say("Anweisung fehlgeschlagen mit Status ", "Statement failed with status ") +
           std::to_string(status) +
           Say(", der Treiber nannte keinen Grund", ", the driver gave no reason");
}

// With 2 values bound and 3 markers seen by the driver, this reads "Statement: 2 markers to bind,
// the driver sees 3: not run", then the hint at a '?' that a $parm value brought into the text.
std::string MarkerCountMessage(std::size_t bound, std::size_t driverCounted) {
    return Say("Anweisung: ", "Statement: ") + std::to_string(bound) +
           Say(" Marker zu binden, der Treiber sieht ", " markers to bind, the driver sees ") +
           std::to_string(driverCounted) +
           Say(": nicht ausgeführt (ein '?' im Text, etwa aus einem $parm-Wert?)",
               ": not run (a '?' in the text, from a $parm value perhaps?)");
}

std::string StillExecutingMessage() {
    return Say(
        "Der Treiber meldet SQL_STILL_EXECUTING für einen Aufruf, der nicht asynchron ist: "
        "ob die Anweisung ausgeführt wurde, ist unbekannt; nicht erneut gesendet",
        "The driver answered SQL_STILL_EXECUTING for a call that is not asynchronous: "
        "whether the statement was applied is unknown; not sent again");
}

// Execute replaces this line with a more exact one when it can connect again and ask about the
// transaction; otherwise it stands.
std::string LostConnectionMessage() {
    return Say(
        "Verbindung verloren, nachdem die Anweisung gesendet war: Ausgang unbekannt, "
        "vor einer Wiederholung in der Datenbank nachsehen",
        "Connection lost after the statement was sent: outcome unknown, look in the "
        "database before running it again");
}

// Chosen only when a stop came, the status is unknown and the text holds more than one statement.
std::string StoppedBatchMessage() {
    return Say(
        "Angehalten während einer Anweisung aus mehreren Anweisungen: ein Teil kann "
        "ausgeführt sein, Ausgang unbekannt",
        "Stopped during a text of several statements: a part may have been applied, "
        "outcome unknown");
}

// May accompany a successful status, since that comes from the result kept with the COMMIT;
// Execute then prints it even without /D.
std::string LostAfterCommitMessage() {
    return Say(
        "Verbindung nach dem COMMIT verloren; die Datenbank meldet die Transaktion als "
        "festgeschrieben: angewandt",
        "Connection lost after the commit; the database reports the transaction as committed: "
        "applied");
}

// Goes with the plain failed status, not the unknown one: the rollback settles that no change
// remained.
std::string LostBeforeCommitMessage() {
    return Say(
        "Verbindung verloren, bevor die Transaktion festgeschrieben war; die Datenbank meldet "
        "sie als verworfen: nicht angewandt",
        "Connection lost before the transaction was committed; the database reports it as "
        "rolled back: not applied");
}

// Judge and ResolveLoss put this line ahead of the driver's diagnostics, so it is the one shown
// without /D.
std::string UnresolvedMessage(Unresolved why) {
    std::string reason;
    switch (why) {
        case Unresolved::kNoConnection:
            reason = Say("keine neue Verbindung", "no new connection");
            break;
        case Unresolved::kOtherServer:
            reason = Say("der Server wurde seither neu gestartet oder gewechselt",
                         "the server has restarted or changed since");
            break;
        case Unresolved::kEndRefused:
            reason =
                Say("die alte Sitzung war nicht zu beenden", "the old session could not be ended");
            break;
        case Unresolved::kAskRefused:
            reason = Say("der Stand der Transaktion war nicht zu erfragen",
                         "the transaction's status could not be asked");
            break;
        case Unresolved::kStillRunning:
            reason = Say("die Transaktion lief bis zur Frist noch",
                         "the transaction was still in progress at the deadline");
            break;
        case Unresolved::kNoCommitSent:
            reason = Say("festgeschrieben ohne ein COMMIT dieses Laufs",
                         "committed without a COMMIT of this run");
            break;
    }
    // The std::string in the middle is needed: Say gives plain character pointers, which + cannot
    // join to each other. For kNoConnection the brackets hold "no new connection".
    return Say("Verbindung verloren, nachdem die Anweisung gesendet war: Ausgang unbekannt, "
               "nicht festzustellen (",
               "Connection lost after the statement was sent: outcome unknown, not to be "
               "resolved (") +
           reason +
           Say("), vor einer Wiederholung in der Datenbank nachsehen",
               "), look in the database before running it again");
}

}  // namespace app
