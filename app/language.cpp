/*
 * Settles the operator's language and builds the small pieces that printed lines share. The choice
 * is one static, taken from the host on first use and overwritten by ChooseLanguage; Say reads it
 * on each call. German literals hold UTF-8 umlauts, which WithoutUmlauts spells out in ASCII when
 * the terminal cannot show them.
 */
#include "app/language.h"

#include "platform/system.h"
#include "sysfile/sysfile.h"

namespace app {
namespace {

struct Choice {
    Language language;
    bool umlauts;
};

Choice& Chosen() {
    static Choice choice = [] {
        const platform::MessageLocale locale = platform::UserMessageLocale();
        return Choice{locale.german ? Language::kGerman : Language::kEnglish, locale.umlauts};
    }();
    return choice;
}

}  // namespace

// Set it before other threads call Say: the assignment takes no lock.
void ChooseLanguage(Language language, bool umlauts) {
    Chosen() = {language, umlauts};
}

std::string Say(const char* german, const char* english) {
    const Choice& choice = Chosen();
    if (choice.language == Language::kEnglish) return english;
    return choice.umlauts ? std::string(german) : WithoutUmlauts(german);
}

std::string WithoutUmlauts(std::string_view text) {
    // The second byte of each UTF-8 pair after 0xC3.
    static constexpr struct {
        char second;
        const char* ascii;
    } kPairs[] = {{'\xA4', "ae"}, {'\xB6', "oe"}, {'\xBC', "ue"}, {'\x84', "Ae"},
                  {'\x96', "Oe"}, {'\x9C', "Ue"}, {'\x9F', "ss"}};
    std::string plain;
    plain.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* ascii = nullptr;
        // The size test keeps text[i + 1] inside the view; a lone 0xC3 at the end is copied as it
        // is.
        if (text[i] == '\xC3' && i + 1 < text.size()) {
            for (const auto& pair : kPairs)
                if (text[i + 1] == pair.second) ascii = pair.ascii;
        }
        // The second byte is skipped along with the first: 66 C3 BC 72 becomes "fuer". A pair
        // missing from the table, such as C3 A9, is copied byte by byte.
        if (ascii != nullptr) {
            plain += ascii;
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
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
    if (error == 0) return Say("keine gewöhnliche Datei", "not a regular file");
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
