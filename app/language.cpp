#include "app/language.h"

#include "platform/system.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

Language& Chosen() {
    static Language language =
        platform::UserSpeaksGerman() ? Language::kGerman : Language::kEnglish;
    return language;
}

}  // namespace

void ChooseLanguage(Language language) {
    Chosen() = language;
}

const char* Say(const char* german, const char* english) {
    return Chosen() == Language::kGerman ? german : english;
}

std::string Printable(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (sysfile::IsControlCharacter(c)) c = '?';
    }
    return s;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += Printable(text);
    return quoted += '\'';
}

std::string Reason(int error) {
    if (error == 0) return Say("keine gewoehnliche Datei", "not a regular file");
    return platform::SystemErrorText(error);
}

std::string DiagnosticLine(const db::Diagnostic& diagnostic) {
    std::string message = diagnostic.message;
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return Say("ODBC-Fehler: SQLSTATE ", "ODBC error: SQLSTATE ") + diagnostic.sqlstate +
           Say(", nativer Fehler ", ", native error ") + std::to_string(diagnostic.nativeError) +
           ": " + message;
}

}  // namespace app
