#include "app/run.h"

#include <new>
#include <optional>
#include <string>

#include "app/cmdline.h"
#include "app/messages.h"
#include "db/odbc.h"
#include "platform/file.h"
#include "platform/system.h"
#include "statement/statement.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace {

// The connection values; wiped when the run ends, whichever way it ends.
struct DbInfo {
    std::string DbSys;
    std::string DbName;
    std::string Login;
    std::string Password;

    DbInfo() = default;
    DbInfo(const DbInfo&) = delete;
    DbInfo& operator=(const DbInfo&) = delete;
    ~DbInfo() {
        platform::SecureWipe(DbSys);
        platform::SecureWipe(DbName);
        platform::SecureWipe(Login);
        platform::SecureWipe(Password);
    }
};

void FillDbInfo(DbInfo& info, const std::string& systemFile, std::string_view key) {
    // An unreadable file leaves every value empty, as an empty one does.
    const std::string text = platform::ReadTextFile(systemFile).value_or(std::string());
    const sysfile::ConnectionValues values =
        sysfile::LookUpConnectionValues(text, sysfile::Cipher(key));
    if (!values.database.Empty() && values.database.Size() <= 40)
        info.DbName = values.database.View();
    info.Login = values.login.View();
    info.Password = values.password.View();
    info.DbSys = values.dbSystem.View();
}

void PrintDbInfo(const DbInfo& info, std::FILE* out) {
    std::fputs("\n DB-Informationen:\n", out);
    std::fprintf(out, "  DbSys    = '%s'\n", info.DbSys.c_str());
    std::fprintf(out, "  DbName   = '%s'\n", info.DbName.c_str());
    std::fprintf(out, "  Benutzer = '%s'\n", info.Login.c_str());
    std::fputs("  Passwort = '********'\n", out);
}

void ReportDiag(const Database& db, bool debug, std::FILE* err) {
    if (debug && db.LastError()) std::fprintf(err, "%s\n", FormatDiagLine(*db.LastError()).c_str());
}

}  // namespace

int RunZandorex(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    CommandLine cmd;
    if (const int status = CheckArgs(argc, argv, cmd, out); status != 0) return status;
    if (cmd.parmLost) {
        std::fputs("Zu wenig Speicher fuer die Parameter\n", err);
        return 1;
    }

    DbInfo info;
    {
        const sysfile::KeyFile keyFile = sysfile::LoadDecryptionKey();
        if (keyFile.problem != sysfile::KeyProblem::kNone) {
            std::fprintf(err, "%s\n", app::KeyMessage(keyFile).c_str());
            return 4;
        }
        FillDbInfo(info, cmd.systemFile, keyFile.key.View());
    }
    if (cmd.debug) PrintDbInfo(info, out);

    Database db;
    int status = dbConnect(db, info.Login, info.Password, info.DbName);
    platform::SecureWipe(info.Password);
    if (status != 0) {
        std::fprintf(out, "dbConnect_Status: %d\n", status);
        ReportDiag(db, cmd.debug, err);
        return status;
    }

    if (cmd.debug) std::fputs("\nStr GetIniValues\n", out);
    std::optional<std::string> read;
    try {
        read = statement::ReadStatement(cmd.section, info.DbSys);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    if (!read) return 3;
    std::string& statement = *read;
    if (cmd.debug) std::fprintf(out, "\nSQL-Statement :\n'%s'\n\n", statement.c_str());
    statement::ReplaceParms(statement, cmd.parms.items);
    if (cmd.debug) std::fprintf(out, "\nSQL-Statement modifiziert:\n'%s'\n\n", statement.c_str());

    status = dbExecute(db, statement);
    ReportDiag(db, cmd.debug, err);
    if (cmd.debug) std::fprintf(out, "\n SQL-Fehler : %d\n", status);

    FreeParmList(cmd.parms);
    return status;
}
