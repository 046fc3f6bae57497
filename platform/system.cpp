#include "platform/system.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace platform {

namespace {
// A call through a volatile pointer cannot be proven dead, so the stores stay.
void* (*volatile const kWipeMemset)(void*, int, std::size_t) = std::memset;
}  // namespace

namespace {

std::string_view LanguageOf(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

bool NamesUtf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string charset;
    for (const char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1))
        if (c != '-' && c != '_')
            charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return charset == "utf8";
}

}  // namespace

MessageLocale ChooseMessageLocale(const char* (*variable)(const char* name)) {
    const auto first = [variable](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = variable(name);
            if (value != nullptr && *value != '\0') return std::string_view(value);
        }
        return std::string_view("C");
    };
    MessageLocale chosen;
    chosen.umlauts = NamesUtf8(first({"LC_ALL", "LC_CTYPE", "LANG"}));
    const std::string_view messages = first({"LC_ALL", "LC_MESSAGES", "LANG"});
    // gettext's rule: "C" and its alias only; C.UTF-8 lets LANGUAGE speak.
    if (messages == "C" || messages == "POSIX") return chosen;
    const char* list = variable("LANGUAGE");
    if (list == nullptr || *list == '\0') {
        chosen.german = LanguageOf(messages) == "de";
        return chosen;
    }
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(':'));
        rest = entry.size() < rest.size() ? rest.substr(entry.size() + 1) : std::string_view();
        const std::string_view language = LanguageOf(entry);
        if (language == "de" || language == "en" || entry == "C") {
            chosen.german = language == "de";
            return chosen;
        }
    }
    return chosen;
}

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size != 0) kWipeMemset(data, 0, size);
}

void ExitAtOnce(int exitCode) {
    std::_Exit(exitCode);
}

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

}  // namespace platform
