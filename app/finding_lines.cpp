/*
 * Turns what a run or a check has found into the one line its reader sees, in German or English as
 * Say picks. RunLine and CheckLine are the two ways in: the finding's kind picks a case, Get takes
 * out the detail that belongs to that kind, and a message function puts the sentence together.
 * CheckLine has its own words for the steps that went well and for a few failures, and hands the
 * other kinds to RunLine, so that run and check report the same fault alike. An empty string means
 * there is nothing to print. The functions keep no state between calls, but some ask the platform
 * for the working directory or the ODBC files at the moment they are called.
 */
#include "app/finding_lines.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/key_advice.h"
#include "app/language.h"
#include "app/outcome_lines.h"
#include "platform/key_acl.h"
#include "platform/system.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

// Seconds to a tenth, in the operator's decimal sign.
std::string Seconds(std::chrono::milliseconds time) {
    // Rounds to the nearest tenth before the split into seconds and rest, so that a carry reaches
    // the seconds: 1249 ms gives 12 tenths, "1.2 s"; 1250 ms gives 13, "1.3 s"; 9960 ms gives 100,
    // "10.0 s". Anything under 50 ms shows as "0.0 s".
    const long long tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) + Say(",", ".") + std::to_string(tenths % 10) + " s";
}

// Begins with a blank and ends without a stop, because it is set right behind "refused": 3 tries
// in 12340 ms give " after 3 tries over 12.3 s". The wording is plural, which fits since RunLine
// asks for it only above one try.
std::string Tries(std::size_t tries, std::chrono::milliseconds spent) {
    return Say(" nach ", " after ") + std::to_string(tries) +
           Say(" Versuchen in ", " tries over ") + Seconds(spent);
}

// Length in bytes, 2 to 4, of the multi-byte character that starts at this place, or 0 when none
// does. The place must lie inside the text, as the first byte is read before any check. ASCII
// gives 0 as well, so the caller has to sort it out beforehand. Lead bytes C0, C1 and F5 upwards
// start no UTF-8 character and fall through to 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    // Plain char may be signed, and a byte such as 0xE4 would then be negative and miss every
    // range below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Tested before the loop, so that a character cut off by the end of the text counts as none
    // and the loop never reads past the end.
    if (length == 0 || at + length > text.size()) return 0;
    // The bytes after the lead must have the form 10xxxxxx. In a Latin-1 text the byte E4 followed
    // by "r" asks for three bytes, but "r" is 72 and 72 & C0 is 40, so the result is 0 and E4 is
    // shown by itself as \xE4.
    for (std::size_t i = at + 1; i < at + length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// A text as the check shows it: what a terminal cannot show, a control
// character or a byte that is no part of a UTF-8 character, as \xNN.
std::string Escaped(std::string_view text) {
    std::string shown;
    // No step in the loop head: a turn moves on by a whole character or, at its end, by one byte.
    // A new branch has to move the place too, or the loop never ends.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t sequence = c >= 0x80 ? Utf8SequenceAt(text, at) : 0;
        // A whole character is copied at once. Looked at byte by byte, its later bytes would each
        // be taken for strays and come out as \xNN.
        if (sequence != 0) {
            shown.append(text.substr(at, sequence));
            at += sequence;
            continue;
        }
        // The test for ASCII comes first, since a byte from 0x80 up that gets here belongs to no
        // character and has to go out as hex whatever IsControlCharacter says of it.
        if (c < 0x80 && !sysfile::IsControlCharacter(text[at])) {
            shown.push_back(text[at]);
        } else {
            // Four characters and the closing NUL need five bytes. The unsigned c keeps it at two
            // digits; a negative char would be widened and print as FFFFFFE4.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown.append(hex);
        }
        // Only one byte is used up, even when its lead promised more, so that the text after a
        // broken character is still read: E4 72 becomes \xE4r.
        ++at;
    }
    return shown;
}

// The check's way to quote: escaped text between single quotes, so that an empty value shows as ''
// and blanks at either end can be seen. A quote inside the text stays as it is.
std::string CheckQuoted(std::string_view text) {
    std::string quoted = "'";
    quoted += Escaped(text);
    return quoted += '\'';
}

}  // namespace

// The line a run prints for a finding, or an empty string for a kind it does not report. Each case
// must ask Get for the detail its kind carries, so a new kind needs the matching pair here and in
// CheckLine. Neither switch has a default, which lets a compiler that warns of unhandled
// enumerators point to both places.
std::string RunLine(const Finding& finding) {
    using Record = Finding::Record;
    // A function rather than a value, so that the record is taken out only in the cases that carry
    // one; looked up here at once, it would be asked of every finding.
    const auto name = [&] { return sysfile::Rule(finding.Get<Record>().id).name; };
    switch (finding.kind) {
        // The key file is read through without a test, so whoever makes this finding must fill it
        // in.
        case FindingKind::kKeyRefused:
            return KeyMessage(*finding.Get<Finding::KeyRefusal>().keyFile);
        case FindingKind::kSystemFileUnreadable: {
            const auto& unreadable = finding.Get<Finding::Unreadable>();
            return SystemFileMessage(unreadable.path, unreadable.error);
        }
        case FindingKind::kSystemFileUtf16:
            return Utf16SystemFileMessage(finding.Get<Finding::File>().path);
        case FindingKind::kNoRecords:
            return NoRecordsMessage(finding.Get<Finding::File>().path);
        case FindingKind::kSystemFileOpen:
        // Both kinds carry the same detail; the kind itself tells the message which file it speaks
        // of, and with that what a foreign writer could do.
        case FindingKind::kStatementFileOpen: {
            const auto& open = finding.Get<Finding::OpenToWriters>();
            return WritableByOthersMessage(finding.kind == FindingKind::kStatementFileOpen,
                                           open.path, open.writer);
        }
        case FindingKind::kNoRecord:
            // The first cause of a run that then fails: the statement file or
            // the login that follows names a consequence.
            return NoRecordMessage(finding.Get<Record>().file, name());
        case FindingKind::kDataSourceNameTooLong:
            return DataSourceNameTooLongMessage(finding.Get<Finding::DataSource>().shown);
        // The id of the record is not passed on: the message names DATABASE itself. Another record
        // given this kind would be reported under the wrong name.
        case FindingKind::kValueTooLong:
            return DatabaseTooLongMessage(finding.Get<Record>().file, finding.Get<Record>().line);
        case FindingKind::kKeyDoesNotFit:
            return KeyDoesNotFitMessage(finding.Get<Record>().file, name(),
                                        finding.Get<Record>().line);
        case FindingKind::kLowerCaseHex:
            return LowerCaseHexMessage(finding.Get<Record>().file, name(),
                                       finding.Get<Record>().line);
        case FindingKind::kConnectFailed: {
            const auto& failure = finding.Get<Finding::ConnectFailure>();
            // Three wordings: tries and time when there was more than one try, the plain refusal
            // after a single try, and the line without a reason when the driver left no
            // diagnostic. In that last case the number of tries goes unsaid, however many there
            // were.
            if (failure.diagnostic && failure.tries > 1)
                return ConnectFailedAfterTriesMessage(failure.shown, *failure.diagnostic,
                                                      failure.tries, failure.spent);
            return failure.diagnostic ? ConnectFailedMessage(failure.shown, *failure.diagnostic)
                                      : ConnectRefusedMessage(failure.shown);
        }
        // Unlike the case above, the diagnostic is taken for granted here; a finding of this kind
        // must not be made without one.
        case FindingKind::kDriverNotInstalled: {
            const auto& failure = finding.Get<Finding::ConnectFailure>();
            return DriverNotInstalledMessage(failure.shown, failure.driver, *failure.diagnostic);
        }
        // Two kinds, one message: the problem noted in the read picks the words, not the kind.
        case FindingKind::kNoStatement:
        case FindingKind::kStatementRefused: {
            const auto& none = finding.Get<Finding::NoStatement>();
            return StatementMessage(none.read, none.section, none.dbSys);
        }
        case FindingKind::kSwallowingComment: {
            const auto& comment = finding.Get<Finding::SwallowingComment>();
            return SwallowingCommentMessage(comment.section, comment.line);
        }
        case FindingKind::kOpenPiece: {
            const auto& open = finding.Get<Finding::OpenPiece>();
            return OpenPieceMessage(open.section, open.piece);
        }
        case FindingKind::kQuotedLine: {
            const auto& quoted = finding.Get<Finding::QuotedLine>();
            return QuotedLineMessage(quoted.section, quoted.key);
        }
        // Shares its detail type with kSwallowingComment, but the advice differs, so the two kinds
        // must not be merged.
        case FindingKind::kCommentInBody: {
            const auto& comment = finding.Get<Finding::SwallowingComment>();
            return CommentInBodyMessage(comment.section, comment.line);
        }
        case FindingKind::kOpenTransaction: {
            const auto& open = finding.Get<Finding::OpenTransaction>();
            return OpenTransactionMessage(open.section, open.line);
        }
        case FindingKind::kMarkersInBatch: {
            const auto& markers = finding.Get<Finding::MarkersInBatch>();
            return MarkersInBatchMessage(markers.statements, markers.unsure);
        }
        case FindingKind::kVerdict:  // the run never asks for one
        case FindingKind::kParmWithoutValue:
        case FindingKind::kUnusedArgument:
        case FindingKind::kDependsOnDatabase:
        case FindingKind::kSplitByDriver:
        case FindingKind::kKeyRead:
        case FindingKind::kSystemFileRead:
        case FindingKind::kRecordRead:
        case FindingKind::kRecordsShadowed:
        case FindingKind::kValueEmpty:
        case FindingKind::kKeyDoesNotFitFile:  // each line has said it
        case FindingKind::kConnected:
        case FindingKind::kStatementRead:
            break;
    }
    // Reached only by the kinds the run passes over. Those that CheckLine hands on all have a case
    // above, so the check does not lose a line here.
    return {};
}

namespace {

std::string RecordReadLine(const Finding::RecordRead& read) {
    const sysfile::RecordRule& rule = sysfile::Rule(read.record.id);
    std::string text = std::string(rule.name) + ": ok, " + Say("Zeile ", "line ") +
                       std::to_string(read.record.line);
    // A record can answer a lookup without bearing the name that was looked up. Its key as the
    // file has it is then shown too, as an operator who searches the file for the rule's name
    // would not find this line.
    if (read.record.key != rule.name) {
        text += Say(" (Schlüssel ", " (key ") + CheckQuoted(read.record.key) +
                Say(": leere Sektion oder Nummer 0, nimmt jede Suche an)",
                    ": empty section or number 0, answers every lookup)");
    }
    // Only escaped and quoted here, not masked: whoever makes the finding decides how much of a
    // value goes into the shown text. A password must never be put there in the clear.
    text += ": " + CheckQuoted(read.shown);
    // An empty value already shows as ''; the warning is added only for records whose rule asks
    // for it, so for the others an empty value is no cause for remark.
    if (read.shown.empty() && rule.warnedWhenEmpty)
        text += Say(" (Warnung: leer)", " (warning: empty)");
    return text;
}

std::string ConnectionLine(std::string_view shown) {
    return Say("Verbindung ", "Connection ") + CheckQuoted(shown);
}

// Every line, however many: the check names them all.
std::string LineList(const std::vector<std::size_t>& lines) {
    std::string list;
    for (const std::size_t line : lines) list += (list.empty() ? "" : ", ") + std::to_string(line);
    return list;
}

}  // namespace

// The check's line for a finding, or an empty string where another finding says it already; Print
// in app/check.cpp skips those. Kinds that break out of the switch get the run's own line at the
// end.
std::string CheckLine(const Finding& finding) {
    switch (finding.kind) {
        case FindingKind::kKeyRead:
            return Say("Schlüsseldatei ", "Key file ") +
                   CheckQuoted(finding.Get<Finding::File>().path) + ": ok";
        case FindingKind::kSystemFileRead:
            return Say("Systemdatei ", "System file ") +
                   CheckQuoted(finding.Get<Finding::File>().path) + ": ok";
        // Shorter than the run's line for the same finding, which also names the file.
        case FindingKind::kNoRecord:
            return std::string(sysfile::Rule(finding.Get<Finding::Record>().id).name) +
                   Say(": kein Satz in der Systemdatei", ": no record in the system file");
        case FindingKind::kValueEmpty: {
            const auto& record = finding.Get<Finding::Record>();
            return std::string(sysfile::Rule(record.id).name) + ": " + Say("Zeile ", "line ") +
                   std::to_string(record.line) + Say(": Wert leer", ": value empty");
        }
        case FindingKind::kKeyDoesNotFit:
            return {};  // kKeyDoesNotFitFile names them all
        case FindingKind::kKeyDoesNotFitFile: {
            const auto& unfit = finding.Get<Finding::UnfitLines>();
            return KeyDoesNotFitFileMessage(unfit.file, LineList(unfit.lines));
        }
        case FindingKind::kRecordRead:
            return RecordReadLine(finding.Get<Finding::RecordRead>());
        // The record's own line is the one the lookup takes; the list holds only the others that
        // would have answered.
        case FindingKind::kRecordsShadowed: {
            const auto& shadowed = finding.Get<Finding::Shadowed>();
            return ShadowedRecordsLine(sysfile::Rule(shadowed.record.id).name, shadowed.record.line,
                                       LineList(shadowed.lines));
        }
        case FindingKind::kConnected:
            return ConnectionLine(finding.Get<Finding::DataSource>().shown) + ": ok";
        case FindingKind::kVerdict: {
            const auto& verdict = finding.Get<Finding::Verdict>();
            return VerdictLine(verdict.verdict, verdict.bound);
        }
        case FindingKind::kParmWithoutValue:
            return ParmWithoutValueLine(finding.Get<Finding::ParmWithoutValue>().placeholder);
        // The value is escaped and quoted here, since UnusedArgumentLine sets it into the sentence
        // just as it gets it. The data source of kDependsOnDatabase below is treated the same way.
        case FindingKind::kUnusedArgument: {
            const auto& unused = finding.Get<Finding::UnusedArgument>();
            return UnusedArgumentLine(unused.number, CheckQuoted(unused.value));
        }
        case FindingKind::kDependsOnDatabase:
            return DependsOnDatabaseLine(CheckQuoted(finding.Get<Finding::DataSource>().shown));
        case FindingKind::kSplitByDriver:
            return SplitByDriverLine();
        case FindingKind::kStatementRead: {
            // Section names get Escaped without quotes, as the brackets already mark where they
            // begin and end: Statement: ok, 'x.sql' [A]: 'select 1'.
            const auto& read = finding.Get<Finding::StatementText>();
            return Say("Anweisung: ok, ", "Statement: ok, ") + CheckQuoted(read.path) + " [" +
                   Escaped(read.section) + "]: " + CheckQuoted(read.text);
        }
        case FindingKind::kConnectFailed:  // the run's own words
        case FindingKind::kDriverNotInstalled:
        case FindingKind::kKeyRefused:
        case FindingKind::kSystemFileUnreadable:
        case FindingKind::kSystemFileUtf16:
        case FindingKind::kNoRecords:
        case FindingKind::kSystemFileOpen:
        case FindingKind::kStatementFileOpen:
        case FindingKind::kValueTooLong:
        case FindingKind::kDataSourceNameTooLong:
        case FindingKind::kLowerCaseHex:
        case FindingKind::kNoStatement:
        case FindingKind::kStatementRefused:
        case FindingKind::kQuotedLine:
        case FindingKind::kSwallowingComment:
        case FindingKind::kCommentInBody:
        case FindingKind::kOpenPiece:
        case FindingKind::kOpenTransaction:
        case FindingKind::kMarkersInBatch:
            break;
    }
    return RunLine(finding);
}

namespace {

// A relative path names the folder it was looked for in: a scheduled task's
// empty "Start in" reads from another one.
std::string SystemFileNamed(const std::string& path) {
    // Stays empty for an absolute path, and also when the platform cannot name the working
    // directory; the sentence then leaves out its "in" part. Only the messages for an unreadable
    // file and for one without records use this, the two that a wrong folder can explain.
    const std::string folder =
        std::filesystem::path(path).is_absolute() ? std::string() : platform::WorkingDirectory();
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           (folder.empty() ? "" : Say(" in ", " in ") + Quoted(folder));
}

}  // namespace

std::string SystemFileMessage(const std::string& path, int error) {
    return SystemFileNamed(path) + Say(" kann nicht gelesen werden: ", " cannot be read: ") +
           Reason(error);
}

// Says who else may write the file and ends with a command that takes the right away. A writer of
// kind kNone gives an empty string, so the caller can pass on any result. The command names the
// file in its printable form.
std::string WritableByOthersMessage(bool statementFile, const std::string& path,
                                    const platform::ForeignWriter& writer) {
    using Kind = platform::ForeignWriter::Kind;
    const std::string shown = Printable(path);
    std::string who;
    std::string fix;
    switch (writer.kind) {
        case Kind::kNone:
            return {};
        case Kind::kOthers: {
            char mode[16];
            // At least four octal digits, as chmod writes them: 0666 shows as "0666", 01777 as
            // "1777". The buffer holds the longest octal form of a 32-bit number with room to
            // spare.
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(writer.mode));
            who = Say("Rechte ", "mode ") + std::string(mode);
            // Takes only the write bit of others, so 0666 becomes 0664 and reading goes on as
            // before.
            fix = "chmod o-w '" + shown + "'";
            break;
        }
        case Kind::kUser:
        case Kind::kGroup: {
            // The same text serves the explanation and the command: user 1001 gives "u:1001" and
            // "setfacl -x u:1001" with the file. The number is used because it needs no name
            // lookup; -x removes the whole entry, its read right included.
            const std::string entry =
                (writer.kind == Kind::kUser ? "u:" : "g:") + std::to_string(writer.id);
            who = Say("ACL-Eintrag ", "ACL entry ") + entry;
            fix = "setfacl -x " + entry + " '" + shown + "'";
            break;
        }
        case Kind::kAccount: {
            // Empty for a SID that is no broad group; the line then shows the SID alone, otherwise
            // the name with the SID in parentheses. The command uses the SID in either case,
            // marked by the * that icacls wants, because Windows translates its group names. The
            // :r matters too: a plain /grant would add reading to the write right instead of
            // replacing it.
            const std::string_view name = platform::BroadGroupName(writer.sid);
            who = (name.empty() ? Printable(writer.sid)
                                : std::string(name) + " (" + Printable(writer.sid) + ")") +
                  Say(" mit Rechten ", " with rights ") + IcaclsRights(writer.mask);
            // Inherited entries become the file's own, so that the write can go; reading stays.
            fix = "icacls \"" + shown + "\" /inheritance:d /grant:r *" + Printable(writer.sid) +
                  ":RX";
            break;
        }
    }
    // One sentence frame for both files. The flag is asked twice, for the noun and for the harm,
    // and both must speak of the same file. The command stands last with nothing behind it, so it
    // can be copied up to the end of the line.
    return (statementFile ? Say("Anweisungsdatei '", "Statement file '")
                          : Say("Systemdatei '", "System file '")) +
           shown + Say("' ist für andere schreibbar (", "' may be written by others (") + who +
           (statementFile
                ? Say("): wer sie schreibt, führt beliebiges SQL mit dem Login aus; nicht "
                      "ausgeführt; beheben mit: ",
                      "): whoever writes it runs any SQL with the login; not run; fix with: ")
                : Say("): wer sie schreibt, wählt Datenquelle, Login und Anweisungsdatei; nicht "
                      "verwendet; beheben mit: ",
                      "): whoever writes it chooses the data source, the login and the "
                      "statement file; not used; fix with: ")) +
           fix;
}

// The four record names are plain text here, not taken from sysfile::Rule as in other lines, so a
// change to the records has to be made in both languages by hand.
std::string NoRecordsMessage(const std::string& path) {
    return SystemFileNamed(path) +
           Say(" enthält keinen der Sätze DATABASE, LOGIN, PASS und DB_SYSTEM: ist es die "
               "richtige Datei?",
               " holds none of the records DATABASE, LOGIN, PASS and DB_SYSTEM: is it the "
               "right file?");
}

// In UTF-16 each ASCII letter has a zero byte beside it, so a search for record names byte by byte
// finds none. This line names that cause, where NoRecordsMessage would send the operator looking
// for another file.
std::string Utf16SystemFileMessage(const std::string& path) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(" ist UTF-16-kodiert (Unicode): sie als ANSI oder UTF-8 ohne BOM speichern",
               " is encoded in UTF-16 (Unicode): save it as ANSI or as UTF-8 without a BOM");
}

std::string NoRecordMessage(const std::string& path, std::string_view name) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(": kein Satz für ", ": no record for ") + std::string(name);
}

// Gives the line but not the value. The limit comes from the record's rule, so the message follows
// when the rule changes.
std::string DatabaseTooLongMessage(const std::string& path, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) +
           Say(": DATABASE-Wert länger als ", ": DATABASE value longer than ") +
           std::to_string(sysfile::Rule(sysfile::RecordId::kDatabase).longestValue) +
           Say(" Zeichen, nicht verwendet", " characters, not used");
}

// One line for one record, as the run reports it. The check leaves it out and names all such lines
// together through KeyDoesNotFitFileMessage.
std::string KeyDoesNotFitMessage(const std::string& path, std::string_view name, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) + " (" + std::string(name) +
           Say("): der Schlüssel passt nicht, der Wert wurde mit einem anderen versiegelt",
               "): the key does not fit, the value was sealed with another one");
}

// Kept apart from the message above because the remedy differs: here the value has to be sealed
// again, and nothing is said against the key.
std::string LowerCaseHexMessage(const std::string& path, std::string_view name, std::size_t line) {
    return Say("Systemdatei ", "System file ") + Quoted(path) + Say(", Zeile ", ", line ") +
           std::to_string(line) + " (" + std::string(name) +
           Say("): der Wert steht in Hex mit Kleinbuchstaben, die zandorex-seal nie schreibt: "
               "den Wert neu versiegeln",
               "): the value is hex in lower-case letters, which zandorex-seal never writes: "
               "seal the value again");
}

// Takes the line numbers as finished text, such as "3, 5" from LineList.
std::string KeyDoesNotFitFileMessage(const std::string& path, const std::string& lines) {
    return Say("Systemdatei ", "System file ") + Quoted(path) +
           Say(": der Schlüssel passt nicht zu ihr (Zeilen ", ": the key does not fit it (lines ") +
           lines +
           Say("): ihre Werte wurden mit einem anderen versiegelt; keiner wird verwendet",
               "): its values were sealed with another one; none is used");
}

// The problem noted in the read picks the sentence; kNone gives an empty string. The value of
// DB_SYSTEM is used only when that value itself was refused, the section only for problems inside
// the file.
std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys) {
    using statement::StatementProblem;
    const std::string workingDir = platform::WorkingDirectory();
    const std::string file = Say("Anweisungsdatei ", "Statement file ") + Quoted(read.path) +
                             (workingDir.empty() ? "" : Say(" in ", " in ") + Quoted(workingDir));
    switch (read.problem) {
        case StatementProblem::kNone:
            break;
        // The name was refused, so the line shows the DB_SYSTEM value and no file or folder.
        case StatementProblem::kDbSysRefused:
            return "DB_SYSTEM " + Quoted(dbSys) +
                   Say(" abgelehnt: enthält / oder \\ (eine Datei außerhalb des aktuellen "
                       "Verzeichnisses)",
                       " refused: holds / or \\ (a file outside the current directory)");
        case StatementProblem::kNoFile:
            return file + Say(" kann nicht gelesen werden: ", " cannot be read: ") +
                   Reason(read.fileError);
        case StatementProblem::kNoSection:
            // Only Windows reads UTF-16; here its bytes hold no section at all.
            if (read.utf16)
                return file + Say(" ist UTF-16-kodiert (Unicode): nicht gelesen; sie als ANSI oder "
                                  "UTF-8 ohne BOM speichern",
                                  " is encoded in UTF-16 (Unicode): not read; save it as ANSI or "
                                  "as UTF-8 without a BOM");
            return file + Say(": keine Sektion [", ": no section [") + Printable(section) + "]";
        case StatementProblem::kNoFirstLine:
            return file + Say(", Sektion [", ", section [") + Printable(section) +
                   Say("]: SQL001 fehlt oder ist leer", "]: SQL001 is missing or empty");
        case StatementProblem::kNulByte:
            return Say("Sektion [", "Section [") + Printable(section) +
                   "]: " + Printable(read.key) +
                   Say(" enthält ein NUL-Byte, das die Zeile abschneidet: nicht ausgeführt; das "
                       "Byte entfernen oder die Datei neu als Text speichern",
                       " holds a NUL byte, which cuts its line: not run; remove the byte or save "
                       "the file anew as text");
        case StatementProblem::kLaterLine:
            return Say("Sektion [", "Section [") + Printable(section) +
                   "]: " + statement::LineKey(read.lineStarts.size() + 1) +
                   Say(" fehlt oder ist leer, so fielen ", " is missing or empty, so ") +
                   Printable(read.key) +
                   Say(" und die Zeilen danach weg: nicht ausgeführt; die Schlüssel lückenlos "
                       "nummerieren, eine Zeile mit /* */ in derselben Zeile auskommentieren oder "
                       "sie entfernen",
                       " and the lines after it would be left out: not run; number the keys "
                       "without a gap, and comment a line out with /* */ closed in the same line, "
                       "or remove it");
    }
    // Only kNone gets here, as the other cases return.
    return {};
}

std::string ConnectFailedMessage(std::string_view database, const db::Diagnostic& diagnostic) {
    // IM002: the driver manager found no such data source; the name as
    // sealed shows a typo, and the files say where to add it.
    if (diagnostic.sqlstate == "IM002") {
        // Joined as a person would write it: one file stands alone, two give "a or b", three give
        // "a, b or c". An empty list leads to the sentence about the 32-bit ODBC administrator,
        // where data sources are set up in a program and not in a file.
        const std::vector<std::string> files = platform::DataSourceFiles();
        std::string where;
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
    // Any other SQLSTATE: a data source was found, or at least not reported missing, so the
    // driver's words are passed on without advice on where to set it up.
    return Say("Verbindung ", "Connection ") + Quoted(database) +
           Say(" abgelehnt: ", " refused: ") + DiagnosticLine(diagnostic);
}

std::string DriverNotInstalledMessage(std::string_view database, std::string_view driver,
                                      const db::Diagnostic& diagnostic) {
    // Empty where drivers are set up in the ODBC administrator; otherwise the file that lists
    // them. Both the data source and the driver are named, since the mistake may lie in either
    // entry.
    const std::string file = platform::DriverFile();
    return Say("Datenquelle ", "Data source ") + Quoted(database) +
           Say(" nennt den Treiber ", " names the driver ") + Quoted(driver) +
           Say(", der nicht installiert ist; Treiber sind eingerichtet ",
               ", which is not installed; drivers are set up ") +
           (file.empty() ? Say("im 32-Bit-ODBC-Administrator (odbcad32.exe in SysWOW64), Reiter "
                               "Treiber: ",
                               "in the 32-bit ODBC administrator (odbcad32.exe in SysWOW64), tab "
                               "Drivers: ")
                         : Say("in ", "in ") + Quoted(file) + ": ") +
           DiagnosticLine(diagnostic);
}

// The length is counted from the text passed in, so the caller must hand over the full name; a
// shortened one would give a number that contradicts the limit beside it.
std::string DataSourceNameTooLongMessage(std::string_view database) {
    return Say("Datenquelle ", "Data source name ") + Quoted(database) + Say(" hat ", " has ") +
           std::to_string(database.size()) +
           Say(" Zeichen, ODBC erlaubt höchstens ", " characters, ODBC allows at most ") +
           std::to_string(db::kMaxDataSourceNameChars) +
           Say(": nicht verbunden", ": not connected");
}

// For a connection given up after several tries: count and time stand between "refused" and the
// diagnostic, which is the one passed with the failure.
std::string ConnectFailedAfterTriesMessage(std::string_view database,
                                           const db::Diagnostic& diagnostic, std::size_t tries,
                                           std::chrono::milliseconds spent) {
    return Say("Verbindung ", "Connection ") + Quoted(database) + Say(" abgelehnt", " refused") +
           Tries(tries, spent) + ": " + DiagnosticLine(diagnostic);
}

// Said between two tries, not at the end, and chosen by neither RunLine nor CheckLine. The count
// is that of the try that has just failed and the time is the wait still to come: 2 and 1500 ms
// give "(try 2), trying again in 1.5 s".
std::string ConnectRetryMessage(std::string_view database, std::size_t tries,
                                const db::Diagnostic& diagnostic, std::chrono::milliseconds pause) {
    return Say("Verbindung ", "Connection ") + Quoted(database) +
           Say(" abgelehnt (Versuch ", " refused (try ") + std::to_string(tries) +
           Say("), neuer Versuch in ", "), trying again in ") + Seconds(pause) + ": " +
           DiagnosticLine(diagnostic);
}

std::string ConnectRefusedMessage(std::string_view database) {
    return Say("Verbindung '", "Connection '") + Printable(database) +
           Say("' abgelehnt, der Treiber nannte keinen Grund",
               "' refused, the driver gave no reason");
}

// The lines of a section are joined into one text, so a comment that runs to the end of its line
// runs on over the next ones. With "delete from t -- old rows" in the first line and "where id =
// 1" in the second, the condition would be lost and every row deleted; hence the refusal.
std::string SwallowingCommentMessage(std::string_view section, std::size_t line) {
    return Say("Sektion [", "Section [") + Printable(section) +
           Say("]: der Kommentar in ", "]: the comment in ") + statement::LineKey(line) +
           Say(" reicht über die folgenden Zeilen, die angehängt würden: nicht ausgeführt; den "
               "Kommentar in die letzte Zeile setzen oder als /* */ schreiben",
               " runs over the lines joined after it: not run; put the comment in the last line "
               "or write it as /* */");
}

std::string OpenPieceMessage(std::string_view section, const statement::OpenPiece& open) {
    // The comment wording is the starting value and the two tests below replace it for names and
    // strings. A further piece kind without a test of its own would be reported as an open
    // comment.
    std::string what = Say("einen /*-Kommentar", "a /* comment");
    if (open.kind == statement::PieceKind::kQuotedIdentifier)
        what = Say("einen Namen in Anführungszeichen", "a quoted identifier");
    if (open.kind == statement::PieceKind::kString)
        what = open.dollarQuote ? Say("eine $-Zeichenkette", "a dollar-quoted string")
                                : Say("eine Zeichenkette", "a string literal");
    // The line named is the one where the piece opens, as that is where it has to be closed; the
    // end of the text says nothing about the place.
    return Say("Sektion [", "Section [") + Printable(section) +
           "]: " + statement::LineKey(open.line) + Say(" öffnet ", " opens ") + what +
           Say(" ohne Abschluss: nicht ausgeführt; in derselben Zeile schließen",
               " that is never closed: not run; close it in the same line");
}

// Refuses :parm markers in a text of several statements. The second argument tells how far the
// count can be relied on: unless it is kNone, the text could not be split with certainty, every ;
// was counted, and the number may be higher than what the database would see. Those cases name the
// cause, which may be all that needs mending.
std::string MarkersInBatchMessage(std::size_t statements, statement::Unsure unsure) {
    const std::string counted = Say("Anweisung mit ", "Statement text with ") +
                                std::to_string(statements) +
                                Say(" Anweisungen und :parm-Markern: nicht gesendet; ",
                                    " statements and :parm markers: not sent; ");
    switch (unsure) {
        case statement::Unsure::kNone:
            break;
        case statement::Unsure::kOpenBody:
            return counted + Say("gezählt an jedem ;, denn ein BEGIN ... END bleibt offen (END "
                                 "fehlt, oder ein Wort gilt als END)",
                                 "counted at every ; because a BEGIN ... END is left open (END "
                                 "missing, or a word taken for one)");
        case statement::Unsure::kOpenParenthesis:
            return counted + Say("gezählt an jedem ;, denn eine ( bleibt offen",
                                 "counted at every ; because a ( is left open");
        case statement::Unsure::kCompoundWithoutBlock:
            return counted + Say("gezählt an jedem ;, denn IF, CASE, LOOP, WHILE oder REPEAT "
                                 "steht außerhalb von BEGIN ... END",
                                 "counted at every ; because IF, CASE, LOOP, WHILE or REPEAT "
                                 "stands outside BEGIN ... END");
    }
    // Only a certain count gets here, so the advice is to split the section.
    return counted + Say("Marker nur in einer Anweisung je Sektion",
                         "markers only in a section of one statement");
}

// The reader strips one outer pair of quotes: a line 'x' would arrive as x and no longer be a
// string. Written as "'x'" it loses the double quotes and keeps the single ones, which is the form
// the end of the message shows with the key in question.
std::string QuotedLineMessage(std::string_view section, std::string_view key) {
    return Say("Sektion [", "Section [") + Printable(section) + "]: " + Printable(key) +
           Say(" steht ganz in einfachen Anführungszeichen, die das Einlesen abnimmt: nicht "
               "ausgeführt; die Zeile in doppelte setzen, die es statt ihrer abnimmt: ",
               " stands wholly in single quotes, which the reader takes off: not run; put the "
               "line in double quotes, which it takes off instead: ") +
           Printable(key) + "=\"'...'\"";
}

std::string CommentInBodyMessage(std::string_view section, std::size_t line) {
    return Say("Sektion [", "Section [") + Printable(section) +
           Say("]: der Kommentar in ", "]: the comment in ") + statement::LineKey(line) +
           Say(" reicht im Rumpf über die folgenden Zeilen, die angehängt würden: nicht "
               "ausgeführt; ihn als /* */ schreiben",
               " runs over the body's lines joined after it: not run; write it as /* */");
}

// The line is the one that opens the transaction, not the last of the section, as the opening
// statement shows what lacks its COMMIT.
std::string OpenTransactionMessage(std::string_view section, std::size_t line) {
    return Say("Sektion [", "Section [") + Printable(section) +
           Say("]: die Transaktion aus ", "]: the transaction opened in ") +
           statement::LineKey(line) +
           Say(" wird nicht beendet, nichts davon bliebe: nicht ausgeführt; sie mit COMMIT "
               "beenden",
               " is never ended, so nothing of it would stay: not run; end it with COMMIT");
}

// Printed by the check only, as RunLine gives nothing for this finding.
std::string ParmWithoutValueLine(std::string_view placeholder) {
    // placeholder: "$parm01" or ":parm01".
    return Say("Anweisung: nicht von der Datenbank geprüft: ",
               "Statement: not checked by the database: ") +
           std::string(placeholder) +
           Say(" hat keinen Wert; die Prüfung mit den Parametern des Laufs aufrufen",
               " has no value; call the check with the run's arguments");
}

std::string ShadowedRecordsLine(std::string_view name, std::size_t used, const std::string& lines) {
    return Say("Warnung: ", "Warning: ") + std::string(name) +
           Say(": die Suche nimmt Zeile ", ": the lookup takes line ") + std::to_string(used) +
           Say("; die Sätze in Zeilen ", "; the records at lines ") + lines +
           Say(" nehmen sie auch an und werden nie gelesen", " answer it too and are never read");
}

std::string UnusedArgumentLine(std::size_t number, std::string_view shown) {
    return Say("Warnung: Argument ", "Warning: argument ") + std::to_string(number) + " " +
           std::string(shown) +
           Say(": kein $parm und kein :parm der Anweisung hat seine Nummer; nicht verwendet",
               ": no $parm or :parm of the statement has its number; not used");
}

// Check in app/check.cpp adds this when it has no connection, the driver names no known database,
// and the dialects it tries do not agree on whether the text would be sent. The check then fails,
// since there is no verdict to give.
std::string DependsOnDatabaseLine(std::string_view shownDataSource) {
    return Say("Anweisung: das Ergebnis hängt von der Datenbank ab, und die Datenquelle ",
               "Statement: the verdict depends on the database, and the data source ") +
           std::string(shownDataSource) +
           Say(" nennt keinen bekannten Treiber: zandorex-check --connect entscheidet",
               " names no driver known here: zandorex-check --connect decides");
}

std::string SplitByDriverLine() {
    return Say(
        "Anweisung: eine Anweisung für die Datenbank, die der Treiber beim Vorbereiten "
        "an ihren ';' teilt; die Datenbank prüft sie erst, wenn sie läuft",
        "Statement: one statement to the database, which the driver splits at its ';' "
        "when it prepares it; the database checks it only when it runs");
}

// What the database said of the statement when asked to compile it. The kind is looked at first;
// the reason for a missing check is read only for kNotCheckable. The number of markers matters
// only when the driver counted them differently.
std::string VerdictLine(const db::Verdict& verdict, std::size_t markers) {
    switch (verdict.kind) {
        case db::VerdictKind::kCheckedOk:
            return Say("Anweisung: von der Datenbank übersetzt, nichts ausgeführt: ok",
                       "Statement: compiled by the database, nothing run: ok");
        case db::VerdictKind::kRefused:
            // Comes before the diagnostic, so that a wrong number of markers is told as such: 2
            // bound against 3 counted by the driver. The test is whether a count is there, so a
            // driver that counted 0 is reported too.
            if (verdict.driverMarkers) return MarkerCountMessage(markers, *verdict.driverMarkers);
            if (verdict.diagnostic)
                return Say("Anweisung: die Datenbank lehnt sie ab: ",
                           "Statement: the database refuses it: ") +
                       DiagnosticLine(*verdict.diagnostic);
            return Say("Anweisung: die Datenbank lehnt sie ab, der Treiber nannte keinen Grund",
                       "Statement: the database refuses it, the driver gave no reason");
        // Leaves this switch for the next one, which tells why the database could not check.
        case db::VerdictKind::kNotCheckable:
            break;
    }
    switch (verdict.unchecked) {
        case db::Unchecked::kDefinition:
            return Say(
                "Anweisung: keine Abfrage und keine Datenänderung; die Datenbank prüft sie "
                "erst, wenn sie läuft",
                "Statement: neither a query nor a data change; the database checks it only "
                "when it runs");
        case db::Unchecked::kBatch:
            return Say(
                "Anweisung: mehrere Anweisungen; die Datenbank prüft sie erst, wenn sie "
                "laufen",
                "Statement: several statements; the database checks them only when they "
                "run");
        // Neither names a cause in the statement, so both end in the general sentence about the
        // database.
        case db::Unchecked::kNothing:
        case db::Unchecked::kDatabase:
            break;
    }
    return Say("Anweisung: diese Datenbank prüft eine Anweisung erst, wenn sie läuft",
               "Statement: this database checks a statement only when it runs");
}

// Says where an operator finds a driver setting. Where stops are console events, that is on
// Windows, the settings live in the registry; elsewhere the file and its section are named, such
// as "/etc/odbcinst.ini [ODBC]".
std::string DriverSettingPlace(std::string_view file, std::string_view section) {
    if (!platform::StopsAreConsoleEvents())
        return std::string(file) + " [" + std::string(section) + "]";
    // SQLGetPrivateProfileString reads these keys for the two file names.
    if (file == "odbcinst.ini")
        return Say("Registrierung HKLM\\SOFTWARE\\ODBC\\ODBCINST.INI\\",
                   "registry HKLM\\SOFTWARE\\ODBC\\ODBCINST.INI\\") +
               std::string(section);
    // Any file name other than exactly "odbcinst.ini" ends here. No registry root is given, since
    // user data sources are kept under HKCU and system ones under HKLM.
    return Say("Registrierung Software\\ODBC\\ODBC.INI\\", "registry Software\\ODBC\\ODBC.INI\\") +
           std::string(section) + Say(" (ODBC-Administrator)", " (ODBC administrator)");
}

// For logging that does not bar the connection. The fix is a finished setting such as "Trace = No"
// and is printed as it comes.
std::string DriverLoggingWarningLine(std::string_view setting, std::string_view where,
                                     std::string_view logFile, std::string_view fix) {
    if (logFile.empty())  // a driver not known here: what it writes is not known either
        return Say("Warnung: ", "Warning: ") + Printable(where) + ": " + std::string(setting) +
               Say(" schreibt Anweisungen, Werte und vielleicht das Passwort in Protokolldateien; "
                   "abschalten mit ",
                   " writes statements, values and perhaps the password to log files; turn it "
                   "off with ") +
               std::string(fix);
    return Say("Warnung: ", "Warning: ") + Printable(where) + ": " + std::string(setting) +
           Say(" schreibt, was eine Verbindung tut, nach ", " writes what a connection does to ") +
           Printable(logFile) +
           Say(" (ohne das Passwort); abschalten mit ", " (not the password); turn it off with ") +
           std::string(fix);
}

// Bears no "Warning", because DriverLoggingAllowsConnecting in app/check.cpp fails the check over
// it and no connection is tried. Unlike the warning, it has no wording for an empty log file, so
// the caller should have one to name.
std::string DriverLoggingPasswordLine(std::string_view setting, std::string_view where,
                                      std::string_view logFile, std::string_view fix) {
    return Printable(where) + ": " + std::string(setting) +
           Say(" schreibt das Passwort nach ", " writes the password to ") + Printable(logFile) +
           Say(": nicht verbunden; abschalten mit ", ": not connected; turn it off with ") +
           std::string(fix);
}

}  // namespace app
