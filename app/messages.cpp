#include "app/messages.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace app {
namespace {

std::string Reason(int error) {
    if (error == 0) return "Ursache unbekannt";
    return std::strerror(error);
}

std::string Quoted(std::string_view text) {
    return "'" + Printable(text) + "'";
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return s;
}

std::string KeyMessage(const sysfile::KeyFile& keyFile) {
    const std::string shown = "Schluesseldatei '" + Printable(keyFile.path) + "'";
    switch (keyFile.problem) {
        case sysfile::KeyProblem::kNone:
            break;
        case sysfile::KeyProblem::kUnreadable:
            return shown + " kann nicht gelesen werden";
        case sysfile::KeyProblem::kTooLarge:
            return shown + " ist zu gross (mehr als " + std::to_string(sysfile::kMaxKeyFileBytes) +
                   " Bytes)";
        case sysfile::KeyProblem::kOpenToOthers:
            return shown + " ist fuer andere zugaenglich: Zugriffsrechte auf 0600 setzen";
    }
    return {};
}

std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "ODBC-Fehler: SQLSTATE " + diagnostic.sqlstate + ", nativer Fehler " +
           std::to_string(diagnostic.nativeError) + ": " + message;
}

std::string SystemFileMessage(const std::string& path, int error) {
    return "Systemdatei " + Quoted(path) + " kann nicht gelesen werden: " + Reason(error);
}

std::string NoRecordMessage(const std::string& path, std::string_view name) {
    return "Systemdatei " + Quoted(path) + ": kein Satz fuer " + std::string(name);
}

std::string DatabaseTooLongMessage(const std::string& path, std::size_t line) {
    return "Systemdatei " + Quoted(path) + ", Zeile " + std::to_string(line) +
           ": DATABASE-Wert laenger als 40 Zeichen, nicht verwendet";
}

std::string StatementMessage(const statement::StatementRead& read, std::string_view section,
                             std::string_view dbSys, const std::string& workingDir) {
    using statement::StatementProblem;
    const std::string file = "Anweisungsdatei " + Quoted(read.path) +
                             (workingDir.empty() ? "" : " in " + Quoted(workingDir));
    switch (read.problem) {
        case StatementProblem::kNone:
            break;
        case StatementProblem::kDbSysRefused:
            return "DB_SYSTEM " + Quoted(dbSys) +
                   " abgelehnt: enthaelt / oder \\ (eine Datei ausserhalb des aktuellen "
                   "Verzeichnisses)";
        case StatementProblem::kNoFile:
            return file + " kann nicht gelesen werden: " + Reason(read.fileError);
        case StatementProblem::kNoSection:
            return file + ": keine Sektion [" + Printable(section) + "]";
        case StatementProblem::kNoFirstLine:
            return file + ", Sektion [" + Printable(section) + "]: SQL001 fehlt oder ist leer";
    }
    return {};
}

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

}  // namespace app
