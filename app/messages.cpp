#include "app/messages.h"

namespace app {
namespace {

// The path as it may stand in a one-line message.
std::string Printable(const std::string& path) {
    std::string s = path;
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return s;
}

}  // namespace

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

}  // namespace app
