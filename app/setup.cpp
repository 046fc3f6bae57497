#include "app/setup.h"

#include <utility>

#include "app/messages.h"
#include "platform/file.h"
#include "statement/statement.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace app {

std::vector<Finding> SetUp::TakeNew() {
    std::vector<Finding> fresh(findings_.begin() + static_cast<std::ptrdiff_t>(taken_),
                               findings_.end());
    taken_ = findings_.size();
    return fresh;
}

void SetUp::Pass(std::string checkLine) {
    findings_.push_back({true, std::move(checkLine), {}, false});
}

void SetUp::Fail(std::string checkLine, std::string runLine) {
    findings_.push_back({false, std::move(checkLine), std::move(runLine), false});
}

ValuesRead SetUp::ReadValues() {
    const sysfile::KeyFile key = sysfile::LoadDecryptionKey();
    if (key.problem != sysfile::KeyProblem::kNone) {
        const std::string line = KeyMessage(key);
        findings_.push_back({false, line, line, true});
        return ValuesRead::kKeyRefused;
    }
    Pass("Schluesseldatei '" + Printable(key.path) + "': ok");

    int error = 0;
    const std::optional<std::string> text = platform::ReadTextFile(systemFile_, &error);
    if (!text) {
        const std::string line = SystemFileMessage(systemFile_, error);
        Fail(line, line);
        return ValuesRead::kNoSystemFile;
    }
    if (sysfile::StartsWithUtf16Mark(*text)) {
        // Read on as before: the outcome stays; the cause comes first.
        const std::string line = Utf16SystemFileMessage(systemFile_);
        Fail(line, line);
    } else {
        Pass("Systemdatei '" + Printable(systemFile_) + "': ok");
    }
    values_ = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key.key.View()));

    if (values_.database.Size() > kMaxDbNameChars) {
        const std::string line = DatabaseTooLongMessage(systemFile_, values_.databaseSource.line);
        Fail(line, line);
        values_.database.Clear();
    } else if (values_.databaseSource.line != 0 && values_.database.Empty()) {
        Fail("DATABASE: Zeile " + std::to_string(values_.databaseSource.line) + ": Wert leer");
    } else {
        Lookup("DATABASE", values_.database, values_.databaseSource, false);
    }
    Lookup("LOGIN", values_.login, values_.loginSource, false);
    Lookup("PASS", values_.password, values_.passwordSource, true);
    Lookup("DB_SYSTEM", values_.dbSys, values_.dbSysSource, false);
    return ValuesRead::kRead;
}

// Which record answered, and its value unless it is the password.
void SetUp::Lookup(std::string_view name, const platform::SecretString& value,
                   const sysfile::RecordSource& source, bool isPassword) {
    const std::string what(name);
    if (source.line == 0) {
        // A run without its data source name says so; the rest it can go without.
        Fail(what + ": kein Satz in der Systemdatei",
             name == "DATABASE" ? NoRecordMessage(systemFile_, name) : std::string());
        return;
    }
    const std::string where = Say("Zeile ", "line ") + std::to_string(source.line);
    // Judged by its own name, not the record's: a catch-all record answers
    // DATABASE too, and must then hold a name.
    if (!sysfile::FitsRecord(name, value.View())) {
        Fail(what + ": " + where +
                 Say(": der Schluessel passt nicht: der Wert kann so nicht versiegelt worden "
                     "sein",
                     ": the key does not fit: the value cannot have been sealed like this"),
             KeyDoesNotFitMessage(systemFile_, name, source.line));
        return;
    }
    // Another lookup that a catch-all record answered with the password
    // shows it no more than PASS does.
    const bool showsPassword =
        isPassword || (!value.Empty() && value.View() == values_.password.View());
    std::string detail = where;
    if (source.key != name) {
        detail += " (Schluessel '" + Printable(source.key) +
                  "': leere Sektion oder Nummer 0, nimmt jede Suche an)";
    }
    detail += ": ";
    detail += showsPassword ? std::string("'********'") : "'" + Printable(value.View()) + "'";
    if (value.Empty() && (name == "LOGIN" || name == "DB_SYSTEM"))
        detail += Say(" (Warnung: leer)", " (warning: empty)");
    Pass(what + ": ok, " + detail);
}

db::Result SetUp::Connect(db::Connection& connection, long timeoutSeconds) {
    const db::Result connected = connection.Connect(values_.database.CStr(), values_.login.CStr(),
                                                    values_.password.CStr(), timeoutSeconds);
    values_.password.Clear();
    const std::string what = "Verbindung '" + Printable(values_.database.View()) + "'";
    if (connected.outcome != db::Outcome::kError) {
        Pass(what + ": ok");
    } else if (connected.diagnostic) {
        const std::string line = DiagnosticLine(*connected.diagnostic);
        Fail(what + ": " + line, line);
    } else {
        Fail(what + ": abgelehnt", ConnectRefusedMessage(values_.database.View()));
    }
    return connected;
}

statement::StatementRead SetUp::ReadStatement(const std::string& section) {
    statement::StatementRead read = statement::ReadStatement(section, values_.dbSys.View());
    if (!read.text) {
        const std::string line =
            StatementMessage(read, section, values_.dbSys.View(), WorkingDirectory());
        Fail(line, line);
        return read;
    }
    if (read.problem != statement::StatementProblem::kNone) {
        // The run says it after the statement's trace.
        Fail(StatementMessage(read, section, values_.dbSys.View(), WorkingDirectory()));
        return read;
    }
    Pass("Anweisung: ok, '" + Printable(read.path) + "' [" + Printable(section) + "]: '" +
         Printable(*read.text) + "'");
    return read;
}

}  // namespace app
