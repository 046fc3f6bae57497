/*
 * Builds each trace text as a finished string and writes nothing itself, so the caller picks the
 * moment and the stream. The functions share no state. The trace labels are fixed German text,
 * while RowCountMessage takes its wording from Say.
 */
#include "app/trace.h"

#include <cstdio>

#include "app/language.h"
#include "app/mask.h"

namespace app {

std::string TraceParmLine(std::string_view parm) {
    return " Parm = '" + std::string(parm) + "'\n";
}

std::string TraceDbInfo(const sysfile::ConnectionValues& values) {
    // The names are passed padded to eight characters, so the equals signs line up.
    const auto line = [&](const char* name, sysfile::RecordId id) {
        return std::string("  ") + name + " = '" + ShownValue(values, id) + "'\n";
    };
    using sysfile::RecordId;
    return "\n DB-Informationen:\n" + line("DbSys   ", RecordId::kDbSystem) +
           line("DbName  ", RecordId::kDatabase) + line("Benutzer", RecordId::kLogin) +
           line("Passwort", RecordId::kPass);
}

std::string TraceStatementFileStep() {
    return "\nStr GetIniValues\n";
}

std::string TraceStatementRead(std::string_view text) {
    return "\nSQL-Statement :\n'" + std::string(text) + "'\n\n";
}

std::string TraceStatementPrepared(std::string_view text) {
    return "\nSQL-Statement modifiziert:\n'" + std::string(text) + "'\n\n";
}

// The index counts from 0 and the trace from 1, with at least two digits: parm 0 shows as 01, parm
// 11 as 12, parm 99 as 100.
std::string TraceBoundParm(std::size_t parm, std::string_view value) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(parm + 1));
    return std::string(" Parameter ") + number + " gebunden = '" + std::string(value) + "'\n";
}

std::string RowCountMessage(long long rows) {
    return Say("Betroffene Zeilen: ", "Rows affected: ") + std::to_string(rows);
}

std::string TraceStatusLine(int status) {
    return "\n SQL-Fehler : " + std::to_string(status) + "\n";
}

}  // namespace app
