// zandorex-check: goes through a run's set-up the way zandorex would, but
// runs no SQL, so an operator can test a key, a system file, a statement
// file and (with --connect) the data source without changing a row.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/cmdline.h"
#include "app/messages.h"
#include "db/odbc.h"
#include "platform/file.h"
#include "platform/guard.h"
#include "platform/system.h"
#include "statement/statement.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace {

constexpr int kExitAllPassed = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCheckFailed = 2;
constexpr int kExitDeadline = 124;  // as zandorex and timeout(1) say it

constexpr std::string_view kMask = "'********'";

void PrintUsage(std::FILE* to) {
    std::fputs(
        "Aufruf: zandorex-check SEKTION SYSTEMDATEI [--connect]\n"
        "\n"
        "Prueft wie zandorex den Schluessel, die Systemdatei und die Anweisung der\n"
        "SEKTION in ./ZANDOREX.<DB_SYSTEM>.INI, mit --connect auch die Verbindung,\n"
        "und fuehrt keine Anweisung aus. Eine Zeile je Pruefung, \"ok\" oder die Ursache.\n"
        "Status 0: alles ok; 1: falscher Aufruf; 2: eine Pruefung schlug fehl.\n",
        to);
}

bool HoldsControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

class Checker {
public:
    explicit Checker(std::FILE* out) : out_(out) {}

    void Pass(const std::string& what, const std::string& detail = {}) {
        std::fprintf(out_, "%s: ok%s\n", what.c_str(),
                     detail.empty() ? "" : (", " + detail).c_str());
    }
    void Fail(const std::string& line) {
        std::fprintf(out_, "%s\n", line.c_str());
        failed_ = true;
    }
    bool Failed() const { return failed_; }

    // One lookup: which record answered, and its value unless it is the
    // password.
    void Lookup(std::string_view name, const platform::SecretString& value,
                const sysfile::RecordSource& source, bool isPassword) {
        const std::string what(name);
        if (source.line == 0) {
            Fail(what + ": kein Satz in der Systemdatei");
            return;
        }
        const std::string where = "Zeile " + std::to_string(source.line);
        if (HoldsControlCharacter(value.View())) {
            Fail(what + ": " + where +
                 ": Wert enthaelt Steuerzeichen: mit einem anderen Schluessel versiegelt?");
            return;
        }
        std::string detail = where;
        if (source.key != name) {
            detail += " (Schluessel '" + app::Printable(source.key) +
                      "': leere Sektion oder Nummer 0, nimmt jede Suche an)";
        }
        detail += ": ";
        detail += isPassword ? std::string(kMask) : "'" + app::Printable(value.View()) + "'";
        Pass(what, detail);
    }

private:
    std::FILE* out_;
    bool failed_ = false;
};

int Check(const std::string& section, const std::string& systemFile, bool connect, std::FILE* out) {
    Checker check(out);

    sysfile::ConnectionValues values;
    {
        const sysfile::KeyFile key = sysfile::LoadDecryptionKey();
        if (key.problem != sysfile::KeyProblem::kNone) {
            check.Fail(app::KeyMessage(key));
            return kExitCheckFailed;  // nothing else can be decrypted
        }
        check.Pass("Schluesseldatei '" + app::Printable(key.path) + "'");

        int error = 0;
        const std::optional<std::string> text = platform::ReadTextFile(systemFile, &error);
        if (!text) {
            check.Fail(app::SystemFileMessage(systemFile, error));
            return kExitCheckFailed;
        }
        check.Pass("Systemdatei '" + app::Printable(systemFile) + "'");
        values = sysfile::LookUpConnectionValues(*text, sysfile::Cipher(key.key.View()));
    }

    if (values.database.Size() > app::kMaxDbNameChars) {
        check.Fail("DATABASE: Zeile " + std::to_string(values.databaseSource.line) +
                   ": Wert laenger als " + std::to_string(app::kMaxDbNameChars) +
                   " Zeichen, nicht verwendet");
        values.database.Clear();
    } else if (values.databaseSource.line != 0 && values.database.Empty()) {
        check.Fail("DATABASE: Zeile " + std::to_string(values.databaseSource.line) + ": Wert leer");
    } else {
        check.Lookup("DATABASE", values.database, values.databaseSource, false);
    }
    check.Lookup("LOGIN", values.login, values.loginSource, false);
    check.Lookup("PASS", values.password, values.passwordSource, true);
    check.Lookup("DB_SYSTEM", values.dbSys, values.dbSysSource, false);

    const statement::StatementRead read = statement::ReadStatement(section, values.dbSys.View());
    if (read.text) {
        check.Pass("Anweisung", "'" + app::Printable(read.path) + "' [" + app::Printable(section) +
                                    "]: '" + app::Printable(*read.text) + "'");
    } else {
        check.Fail(
            app::StatementMessage(read, section, values.dbSys.View(), app::WorkingDirectory()));
    }

    if (connect) {
        db::Connection connection;
        const db::Result connected =
            connection.Connect(values.database.CStr(), values.login.CStr(), values.password.CStr());
        values.password.Clear();
        const std::string what = "Verbindung '" + app::Printable(values.database.View()) + "'";
        if (connected.outcome == db::Outcome::kError) {
            check.Fail(what + ": " +
                       (connected.diagnostic ? app::DiagnosticLine(*connected.diagnostic)
                                             : std::string("abgelehnt")));
        } else {
            check.Pass(what);
        }
    }
    return check.Failed() ? kExitCheckFailed : kExitAllPassed;
}

}  // namespace

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::GuardStandardStreams();
    const bool connect = argc == 4 && std::string_view(argv[3]) == "--connect";
    if (argc != 3 && !connect) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    // The deadline of a run bounds its check too: a data source that never
    // answers must not hang the operator's shell. Nothing here is sent.
    const char* timeoutText = std::getenv("ZANDOREX_TIMEOUT");
    const std::optional<long> timeout = app::ParseTimeoutSetting(timeoutText);
    if (!timeout) {
        std::fprintf(stderr, "%s\n", app::TimeoutMessage(timeoutText).c_str());
        return kExitUsage;
    }
    platform::GuardSettings guard;
    guard.deadlineStatus = kExitDeadline;
    if (*timeout > 0) guard.limit = std::chrono::seconds(*timeout);
    platform::StartGuard(guard);
    const int status = Check(argv[1], argv[2], connect, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitCheckFailed;
    return status;
}
