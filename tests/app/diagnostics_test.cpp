// The man pages' DIAGNOSTICS and the message catalogue hold the same lines:
// every line the catalogue makes, in German and in English, stands in a man
// page, and every entry there is a line the catalogue makes (German with
// its umlauts, which the pages write as groff's \(:u ...). An entry's
// words in capitals (FILE, N, TEXT ...) and "..." stand for any text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/finding_lines.h"
#include "app/help.h"
#include "app/key_advice.h"
#include "app/language.h"
#include "app/outcome_lines.h"
#include "app/seal_lines.h"
#include "app/setup.h"
#include "app/status.h"
#include "app/trace.h"

namespace {

// Ties one quoted text of a man page to the pattern made from it. ExpectCatalogueAndPagesAgree
// tries each catalogue line on all entries and sets matched on those that fit. The entries are
// read afresh for each language, so matched holds for one run only.
struct Entry {
    std::string text;  // as the man page writes it, unescaped
    // Used with regex_match, so it has to cover a whole catalogue line, not just a part of it.
    std::regex pattern;
    bool matched = false;
};

// Replaces the escapes one table row after the other, each over the whole text. An escape that is
// not in the table stays as it is, and PatternOf then asks for its backslash literally, so a page
// that takes up a new escape needs a row here.
std::string Unescape(std::string text) {
    const std::pair<std::string, std::string> escapes[] = {
        {"\\(aq", "'"},  {"\\(dq", "\""}, {"\\-", "-"},   {"\\e", "\\"},  {"\\(lq", "\""},
        {"\\(rq", "\""}, {"\\(:a", "ä"},  {"\\(:o", "ö"}, {"\\(:u", "ü"}, {"\\(:A", "Ä"},
        {"\\(:O", "Ö"},  {"\\(:U", "Ü"},  {"\\(ss", "ß"}};
    for (const auto& [from, to] : escapes) {
        // The search goes on behind the inserted text, so what was put in is not read as an escape
        // again: "\ee" becomes "\e" and stays so, where a search from the same place would cut it
        // down to a single backslash.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// Copies the fixed text between the placeholders with its special characters escaped and puts ".+"
// for each placeholder: "cannot read FILE (REASON)." becomes "cannot read .+ \(.+\)\.". As ".+"
// needs at least one character, a line with an empty value in that place does not match.
std::regex PatternOf(const std::string& text) {
    // The word boundaries keep single letters from matching inside words: the S of "SQL" is fixed
    // text, a lone S is a placeholder. Capitals that are not listed here are matched literally, so
    // a new placeholder in a page must be added.
    static const std::regex placeholder(
        R"(\.\.\.|\b(FILE|PATH|FOLDER|SECTION|VALUE|MAX|S|N|M|L|TEXT|DSN|REASON|NAME|SIGNAL|SQLnnn|KEY|PIECE|SETTING|LOG|parmNN)\b)");
    // The characters with a meaning of their own in a regular expression. Without the escaping,
    // the full stop at the end of a message would match any character, and a bracket would open a
    // group.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern;
    // End of the last placeholder taken over; the fixed text from here to the next one is still to
    // be copied.
    std::size_t done = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        // In the replacement "$&" is the character found, so each special character comes back
        // with a backslash before it.
        pattern += std::regex_replace(text.substr(done, at - done), special, R"(\$&)");
        // $parmNN and :parmNN: a placeholder's two digits after its fixed name.
        pattern += it->str() == "parmNN" ? "parm[0-9]{2}" : ".+";
        done = at + static_cast<std::size_t>(it->length());
    }
    // The rest behind the last placeholder, or the whole text if it has none, since done is then
    // still 0.
    pattern += std::regex_replace(text.substr(done), special, R"(\$&)");
    return std::regex(pattern);
}

// The quoted texts of each entry line (.B or .BR after .TP) of the
// DIAGNOSTICS section; " / " between a German and an English text.
std::vector<Entry> DiagnosticsOf(const std::string& page) {
    std::ifstream in(std::string(ZX_DOC_DIR) + "/" + page);
    EXPECT_TRUE(in) << page;
    std::vector<Entry> entries;
    std::string line;
    bool inside = false;
    bool afterTp = false;
    while (std::getline(in, line)) {
        // Each section heading switches this on or off, so reading ends at the next .SH. The
        // heading must match to the letter; written otherwise, the section is passed over and the
        // check for empty entries below fails.
        if (line.starts_with(".SH")) inside = line == ".SH DIAGNOSTICS";
        if (!inside) continue;
        // Only the line directly after .TP is an entry's heading. Bold lines further down in an
        // entry's description are not taken for messages.
        if (afterTp && (line.starts_with(".B ") || line.starts_with(".BR "))) {
            // The text is cut at the plain quotation marks first and unescaped afterwards, so a
            // quotation mark that belongs to a message must be written as \(dq, \(lq or \(rq in
            // the page. Unescaped earlier, it would end the text too soon.
            static const std::regex quoted("\"([^\"]*)\"");
            for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted);
                 it != std::sregex_iterator(); ++it) {
                const std::string text = Unescape((*it)[1]);
                // A line .BR "German" " / " "English" gives three quoted pieces; the middle one is
                // dropped and the other two become entries of their own.
                if (text == " / ") continue;
                entries.push_back({text, PatternOf(text)});
            }
        }
        // Set at the end of each round, so that the next line sees whether its predecessor was
        // .TP.
        afterTp = line == ".TP";
    }
    // Without entries the check that every entry is made would pass for this page with nothing
    // compared.
    EXPECT_FALSE(entries.empty()) << page;
    return entries;
}

// Every line of the catalogue, in the language chosen, with values that the
// entries' placeholders stand for.
std::vector<std::string> CatalogueLines() {
    // The calls and the lists of enum values below are kept by hand. A message that is not called
    // here goes unchecked if the pages lack it, and is reported as "no line of the catalogue" if
    // they have it, so a new message or a new enum value needs its call.
    std::vector<std::string> lines;
    const auto add = [&](std::string line) {
        // A line made of lines (the argument count) is checked line by line.
        std::istringstream parts(line);
        // Blank lines inside a message are left out, as no entry stands for them.
        for (std::string part; std::getline(parts, part);)
            if (!part.empty()) lines.push_back(part);
    };
    // One object serves all the key messages, so what an earlier round has set stays until it is
    // overwritten.
    sysfile::KeyFile keyFile;
    keyFile.path = "/etc/zandorex/key";
    for (const sysfile::KeyProblem problem :
         {sysfile::KeyProblem::kMissing, sysfile::KeyProblem::kUnreadable,
          sysfile::KeyProblem::kNotRegular, sysfile::KeyProblem::kTooLarge,
          sysfile::KeyProblem::kOpenToOthers, sysfile::KeyProblem::kGroupWrites,
          sysfile::KeyProblem::kWrongOwner, sysfile::KeyProblem::kAclRefused,
          sysfile::KeyProblem::kEmpty, sysfile::KeyProblem::kQuoted, sysfile::KeyProblem::kUtf8Bom,
          sysfile::KeyProblem::kUtf16}) {
        keyFile.problem = problem;
        keyFile.path =
            problem == sysfile::KeyProblem::kQuoted ? "\"/etc/zandorex/key\"" : "/etc/zandorex/key";
        // The error number and the ACL problem are filled in for every key problem, so that a
        // message that names them finds a value.
        keyFile.systemError = ENOENT;
        keyFile.acl.problem = platform::KeyAclProblem::kNullDacl;
        add(app::KeyMessage(keyFile));
    }
    // The loop above ends with kUtf16, so the problem has to be set back before the barrier's two
    // variants are made. The path is already the one without quotation marks, as only kQuoted
    // changes it.
    keyFile.problem = sysfile::KeyProblem::kUnreadable;
    for (const bool joined : {false, true}) {
        keyFile.barrier =
            platform::GroupBarrier{"/etc/zandorex", true, "zandorex", "batch", joined};
        add(app::KeyMessage(keyFile));
    }
    add(app::WrongArgumentCountLine());
    add(app::ConnectStatusLine(app::kStatusFailed));
    add(app::NoMemoryForParmsMessage());
    for (const app::NoMemoryAt when : {app::NoMemoryAt::kBeforeSending, app::NoMemoryAt::kWhileSent,
                                       app::NoMemoryAt::kAfterOutcome})
        add(app::NoMemoryMessage(when));
    add(app::TimeoutMessage("x"));
    add(app::StillExecutingMessage());
    add(app::ConnectWaitMessage("x"));
    add(app::DiagnosticLine({"42S22", "no such column: x", 1}));
    add(app::ConnectRefusedMessage("orders"));
    add(app::ConnectFailedMessage("orders", {"28000", "password authentication failed", 1}));
    add(app::ConnectFailedMessage("orders", {"IM002", "Data source name not found", 0}));
    add(app::ConnectFailedAfterTriesMessage("orders", {"08004", "Too many connections", 1040}, 7,
                                            std::chrono::milliseconds(30040)));
    add(app::ConnectRetryMessage("orders", 1, {"08004", "Too many connections", 1040},
                                 std::chrono::milliseconds(80)));
    add(app::DriverNotInstalledMessage("orders", "PostgreSQL",
                                       {"IM002", "Data source name not found", 0}));
    add(app::DataSourceNameTooLongMessage(std::string(33, 'd')));
    add(app::StopWhileConnectingMessage(app::kStatusDeadline));
    add(app::SystemFileMessage("/srv/orders/sys.ini", ENOENT));
    // The same message with a bare file name, and then with 0, which is no error number: each
    // wording that comes of it needs an entry.
    add(app::SystemFileMessage("sys.ini", ENOENT));
    add(app::SystemFileMessage("sys.ini", 0));
    add(app::Utf16SystemFileMessage("sys.ini"));
    add(app::NoRecordMessage("sys.ini", "DATABASE"));
    add(app::NoRecordsMessage("/srv/orders/sys.ini"));
    add(app::NoRecordsMessage("sys.ini"));
    for (const bool statementFile : {true, false}) {
        // Made new for each kind of file and then changed step by step: three kinds of writer for
        // two kinds of file give six messages.
        platform::ForeignWriter writer;
        writer.kind = platform::ForeignWriter::Kind::kOthers;
        writer.mode = 0666;
        add(app::WritableByOthersMessage(statementFile, "sys.ini", writer));
        writer.kind = platform::ForeignWriter::Kind::kUser;
        writer.id = 1001;
        add(app::WritableByOthersMessage(statementFile, "sys.ini", writer));
        writer.kind = platform::ForeignWriter::Kind::kAccount;
        writer.sid = "S-1-5-11";
        writer.mask = 0x1301bf;
        add(app::WritableByOthersMessage(statementFile, "sys.ini", writer));
    }
    add(app::DatabaseTooLongMessage("sys.ini", 1));
    add(app::KeyDoesNotFitMessage("sys.ini", "DATABASE", 1));
    add(app::LowerCaseHexMessage("sys.ini", "DATABASE", 1));
    for (const statement::StatementProblem problem :
         {statement::StatementProblem::kDbSysRefused, statement::StatementProblem::kNoFile,
          statement::StatementProblem::kNoSection, statement::StatementProblem::kNoFirstLine,
          statement::StatementProblem::kNulByte, statement::StatementProblem::kLaterLine}) {
        // A fresh read for each problem, with every field filled whichever problem it is.
        statement::StatementRead read;
        read.path = "./ZANDOREX.ORDERS.INI";
        read.problem = problem;
        read.fileError = ENOENT;
        read.key = "SQL003";
        read.lineStarts = {1};
        add(app::StatementMessage(read, "SETSTATUS", "a/b"));
    }
    {
        // kNoSection once more, now with utf16 set, which the loop above leaves at its default.
        statement::StatementRead read;
        read.path = "./ZANDOREX.ORDERS.INI";
        read.problem = statement::StatementProblem::kNoSection;
        read.utf16 = true;
        add(app::StatementMessage(read, "SETSTATUS", "ORDERS"));
    }
    add(app::SwallowingCommentMessage("SETSTATUS", 1));
    add(app::CommentInBodyMessage("SETSTATUS", 2));
    add(app::QuotedLineMessage("SETSTATUS", "SQL002"));
    add(app::OpenTransactionMessage("SETSTATUS", 1));
    for (const statement::Unsure unsure :
         {statement::Unsure::kOpenBody, statement::Unsure::kOpenParenthesis,
          statement::Unsure::kCompoundWithoutBlock})
        add(app::MarkersInBatchMessage(3, unsure));
    for (const statement::PieceKind kind :
         {statement::PieceKind::kString, statement::PieceKind::kQuotedIdentifier,
          statement::PieceKind::kBlockComment})
        add(app::OpenPieceMessage("SETSTATUS", {1, kind, false}));
    add(app::OpenPieceMessage("SETSTATUS", {1, statement::PieceKind::kString, true}));
    add(app::MarkersInBatchMessage(2));
    add(app::MarkerCountMessage(1, 2));
    add(app::LostConnectionMessage());
    add(app::LostAfterCommitMessage());
    add(app::LostBeforeCommitMessage());
    for (const app::Unresolved why :
         {app::Unresolved::kNoConnection, app::Unresolved::kOtherServer,
          app::Unresolved::kEndRefused, app::Unresolved::kAskRefused,
          app::Unresolved::kStillRunning, app::Unresolved::kNoCommitSent})
        add(app::UnresolvedMessage(why));
    add(app::StoppedBatchMessage());
    // Six statuses, the bare -2 among them, each with both values of the second argument: twelve
    // calls.
    for (const int status : {app::kStatusDeadline, app::kStatusHangUp, app::kStatusInterrupt,
                             app::kStatusTerminate, app::kStatusUnknown, -2}) {
        add(app::StopMessage(status, false));
        add(app::StopMessage(status, true));
    }
    add(app::RowCountMessage(1));
    // zandorex-check's.
    add(app::CheckLine({app::FindingKind::kNoRecord,
                        app::Finding::Record{"sys.ini", sysfile::RecordId::kLogin, 0, ""}}));
    add(app::CheckLine(
        {app::FindingKind::kValueEmpty,
         app::Finding::Record{"sys.ini", sysfile::RecordId::kDatabase, 1, "DATABASE"}}));
    add(app::KeyDoesNotFitFileMessage("sys.ini", "1, 7"));
    add(app::ShadowedRecordsLine("DATABASE", 1, "9, 11"));
    const std::string place = app::DriverSettingPlace("odbc.ini", "orders");
    add(app::DriverLoggingPasswordLine("CommLog", place, "/tmp/mylog_x.log", "CommLog = 0"));
    add(app::DriverLoggingWarningLine("Debug", place, "/tmp/mylog_x.log", "Debug = 0"));
    add(app::DriverLoggingWarningLine("CommLog", place, "", "CommLog = 0"));
    add(app::UnknownCheckOptionLine("--conect"));
    add(app::UnusedArgumentLine(2, "'815'"));
    add(app::DependsOnDatabaseLine("'orders'"));
    add(app::SplitByDriverLine());
    add(app::ParmWithoutValueLine("$parm01"));
    add(app::ParmWithoutValueLine(":parm01"));
    // The order counts: the first line is made while no diagnostic is set, the second with one.
    // The diagnostic then stays set for the kNotCheckable lines.
    db::Verdict verdict;
    verdict.kind = db::VerdictKind::kRefused;
    add(app::VerdictLine(verdict, 0));
    verdict.diagnostic = db::Diagnostic{"42S02", "no such table: x", 1};
    add(app::VerdictLine(verdict, 0));
    verdict.kind = db::VerdictKind::kNotCheckable;
    for (const db::Unchecked unchecked :
         {db::Unchecked::kDefinition, db::Unchecked::kBatch, db::Unchecked::kDatabase}) {
        verdict.unchecked = unchecked;
        add(app::VerdictLine(verdict, 0));
    }
    // zandorex-seal's.
    add(app::SealBomWarning());
    add(app::SealTrailingBlankWarning());
    add(app::RekeyKeyDoesNotFitMessage("key", "1, 3"));
    add(app::RekeyNoRecordMessage());
    add(app::RekeySameFileMessage());
    add(app::RekeyFileWithoutRecordMessage("sys.ini"));
    add(app::RekeyNotReplacedMessage("sys.ini", ENOSPC));
    add(app::RekeyHardLinksMessage("sys.ini", 2));
    for (const platform::FileRight right :
         {platform::FileRight::kOwner, platform::FileRight::kMode, platform::FileRight::kAcl,
          platform::FileRight::kSecurityAttribute, platform::FileRight::kAccessList,
          platform::FileRight::kAttributes})
        add(app::RekeyRightNotKeptMessage("sys.ini", right, "security.selinux", EPERM));
    // Three statuses, with and without console, with and without a file name: twelve messages.
    for (const int status : {app::kStatusHangUp, app::kStatusInterrupt, app::kStatusTerminate}) {
        for (const bool console : {false, true}) {
            add(app::RekeyStoppedMessage(status, "sys.ini", console));
            add(app::RekeyStoppedMessage(status, std::nullopt, console));
        }
    }
    add(app::UnreadableInputMessage());
    add(app::UnwritableOutputMessage());
    add(app::SystemFileTooLargeMessage(std::size_t{1} << 30));
    add(app::ValueTooLargeMessage(65536));
    add(app::ValueHoldsNulMessage());
    add(app::ValueInUtf16Message());
    add(app::SealEntriesDifferMessage());
    add(app::ResealedMessage(2));
    add(app::UnchangedValuesMessage(2, "3, 5"));
    return lines;
}

// Checks both directions, but the second one only in the English run, which needs the texts that
// the German run collected. The language is chosen before CatalogueLines, because the message
// functions are not given one.
void ExpectCatalogueAndPagesAgree(app::Language language) {
    app::ChooseLanguage(language);
    std::vector<Entry> entries = DiagnosticsOf("zandorex.1");
    for (const char* page : {"zandorex-seal.1", "zandorex-check.1"})
        for (Entry& entry : DiagnosticsOf(page)) entries.push_back(std::move(entry));
    for (const std::string& line : CatalogueLines()) {
        bool found = false;
        // There is no break at the first match: the same text may stand in two pages, and wide
        // placeholders may let a line fit several entries. Each of them has to be marked, or it
        // would be reported as never made.
        for (Entry& entry : entries) {
            if (!std::regex_match(line, entry.pattern)) continue;
            entry.matched = found = true;
        }
        EXPECT_TRUE(found) << "not in DIAGNOSTICS: " << line;
    }
    // Each entry is the German or the English line of one message, or a line
    // in one language only: matched in one of the two runs.
    static std::vector<std::string> matchedOnce;
    // Texts are kept, not entries, because the next run builds its entries anew. Being static, the
    // list lasts from the German call to the English one.
    for (const Entry& entry : entries)
        if (entry.matched) matchedOnce.push_back(entry.text);
    // After the German run alone, the English entries are still unmatched and would all be
    // reported.
    if (language == app::Language::kGerman) return;
    // An entry passes if its text was matched in either run. Comparing by text also lets a text
    // that stands in two pages pass in both.
    for (const Entry& entry : entries) {
        const bool made =
            std::find(matchedOnce.begin(), matchedOnce.end(), entry.text) != matchedOnce.end();
        EXPECT_TRUE(made) << "no line of the catalogue: " << entry.text;
    }
}

TEST(Diagnostics, TheManPagesAndTheCatalogueHoldTheSameLines) {
    // German has to come first. The other way round, the run that checks the entries would not yet
    // know the German matches, and German entries would fail.
    ExpectCatalogueAndPagesAgree(app::Language::kGerman);
    ExpectCatalogueAndPagesAgree(app::Language::kEnglish);
}

}  // namespace
