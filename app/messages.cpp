#include "app/messages.h"

namespace app {

std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "ODBC-Fehler: SQLSTATE " + diagnostic.sqlstate + ", nativer Fehler " +
           std::to_string(diagnostic.nativeError) + ": " + message;
}

}  // namespace app
