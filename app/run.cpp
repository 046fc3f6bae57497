#include "app/run.h"

#include <new>
#include <optional>
#include <string>

#include "app/cmdline.h"
#include "db/odbc.h"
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

struct WipedKey {
    std::string text;
    ~WipedKey() { platform::SecureWipe(text); }
};

// The four lookups; each takes the first record it accepts. They share one
// pass over the file: the file does not change between them, so this gives
// what four scans from the start would.
void FillDbInfo(DbInfo& info, const std::string& systemFile, const std::string& key) {
    // An unreadable file leaves every value empty, as an empty one does.
    DbLookup lookups[] = {{"DATABASE", {}}, {"LOGIN", {}}, {"PASS", {}}, {"DB_SYSTEM", {}}};
    GetDbValuesFromFile(lookups, "", 0, systemFile, key);
    auto take = [](DbLookup& lookup, std::string& field, bool guardLength) {
        if (!guardLength || (!lookup.value.empty() && lookup.value.size() <= 40))
            field = lookup.value;
        platform::SecureWipe(lookup.value);
    };
    take(lookups[0], info.DbName, true);
    take(lookups[1], info.Login, false);
    take(lookups[2], info.Password, false);
    take(lookups[3], info.DbSys, false);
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
        WipedKey key;
        std::string message;
        if (!LoadDecryptionKey(key.text, message)) {
            std::fprintf(err, "%s\n", message.c_str());
            return 4;
        }
        FillDbInfo(info, cmd.systemFile, key.text);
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
